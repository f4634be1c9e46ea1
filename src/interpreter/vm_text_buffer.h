// A console that collects its output in a growable text (reports with call
// stacks are composed in one).
#pragma once

#include <cstdint>

#include "foundation/console.h"

class VMTextBuffer : public IConsole {
 public:
  VMTextBuffer();
  ~VMTextBuffer() override;
  VMTextBuffer(const VMTextBuffer&) = delete;
  VMTextBuffer& operator=(const VMTextBuffer&) = delete;

  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
  const char* Text() const { return m_pText; }
  int64_t Length() const { return m_length; }

 private:
  char* m_pText;
  int64_t m_capacity;
  int64_t m_length = 0;
};

// Slots of a resource table made at run time: one object and one name per
// index, empty slots after a deletion, indexes never reused.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

template <typename T>
class CResourceSlots {
 public:
  int32_t Count() const { return int32_t(m_items.size()); }
  bool Exists(int32_t index) const { return index >= 0 && index < Count() && m_items[size_t(index)]; }
  T* Get(int32_t index) const { return Exists(index) ? m_items[size_t(index)].get() : nullptr; }
  const char* Name(int32_t index) const { return Exists(index) ? m_names[size_t(index)].c_str() : "<undefined>"; }
  // The lowest index of an existing resource named exactly so, -1 when none.
  int32_t Find(const char* name) const {
    if (!name) return -1;
    for (int32_t i = 0; i < Count(); ++i)
      if (m_items[size_t(i)] && m_names[size_t(i)] == name) return i;
    return -1;
  }
  // Appends a slot named prefix<index>; its index.
  int32_t Append(std::unique_ptr<T> item, const char* prefix) {
    int32_t index = Count();
    m_items.push_back(std::move(item));
    m_names.push_back(std::string(prefix) + std::to_string(index));
    return index;
  }
  // Puts an item into a slot inside the table (filling an empty one); false outside.
  bool Put(int32_t index, std::unique_ptr<T> item, const char* prefix) {
    if (index < 0 || index >= Count()) return false;
    if (!m_items[size_t(index)]) m_names[size_t(index)] = std::string(prefix) + std::to_string(index);
    m_items[size_t(index)] = std::move(item);
    return true;
  }
  // Replaces the table by count empty slots, for a loader to fill with Set.
  void Reset(int32_t count) {
    Clear();
    m_items.resize(size_t(count > 0 ? count : 0));
    m_names.resize(m_items.size());
  }
  // Puts an item under a name into a slot inside the table; false outside.
  bool Set(int32_t index, std::unique_ptr<T> item, std::string name) {
    if (index < 0 || index >= Count()) return false;
    m_items[size_t(index)] = std::move(item);
    m_names[size_t(index)] = std::move(name);
    return true;
  }
  bool Delete(int32_t index) {
    if (!Exists(index)) return false;
    m_items[size_t(index)].reset();
    m_names[size_t(index)].clear();
    return true;
  }
  void Clear() {
    m_items.clear();
    m_names.clear();
  }

 private:
  std::vector<std::unique_ptr<T>> m_items;
  std::vector<std::string> m_names;
};

// Whether a script's resource name is an "http://" or "https://" URL.
inline bool Resource_IsUrl(const char* name) {
  return name && (std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0);
}

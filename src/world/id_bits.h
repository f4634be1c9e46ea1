// CIdBits: a set of ids (0 and up) as one bit each, in pages of 32,768 ids
// (4 KiB) made when a page gets its first bit and freed when it loses its
// last. Ids are given out one after another, so the ids in use lie close
// together: a million of them take 128 KiB, which stays in the cache where a
// lookup in a table of a million entries misses it every time. The last page
// emptied is kept for the next one needed (an empty page holds no bit), so an
// id made and dropped again and again alone in its page allocates nothing.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

class CIdBits {
 public:
  CIdBits() = default;
  ~CIdBits() { Clear(); }
  CIdBits(const CIdBits&) = delete;
  CIdBits& operator=(const CIdBits&) = delete;

  // Whether id is in the set (never a negative id).
  bool Test(int32_t id) const {
    const uint32_t u = static_cast<uint32_t>(id);
    const size_t p = u >> kPageShift;
    if (p >= m_pages.size()) return false;
    const SPage* page = m_pages[p];
    return page && ((page->words[(u >> 6) & (kWords - 1)] >> (u & 63)) & 1);
  }
  // Puts id in or takes it out; a negative id is never kept.
  void Set(int32_t id, bool on) {
    const uint32_t u = static_cast<uint32_t>(id);
    const size_t p = u >> kPageShift;
    SPage* page = p < m_pages.size() ? m_pages[p] : nullptr;
    if (!page) {
      if (!on || id < 0) return;
      page = MakePage(p);
    }
    const uint64_t bit = uint64_t(1) << (u & 63);
    uint64_t& word = page->words[(u >> 6) & (kWords - 1)];
    if (((word & bit) != 0) == on) return;
    word ^= bit;
    if (on) ++page->count;
    else if (--page->count == 0) DropPage(p);
  }
  void Clear() {
    for (SPage* page : m_pages) std::free(page);
    std::free(m_spare);
    m_spare = nullptr;
    m_pages.clear();
    m_pages.shrink_to_fit();
  }

 private:
  static constexpr uint32_t kPageShift = 15;
  static constexpr uint32_t kWords = (uint32_t(1) << kPageShift) / 64;
  struct SPage {
    uint64_t words[kWords];
    uint32_t count;  // bits set
  };
  [[gnu::noinline]] SPage* MakePage(size_t p) {
    if (p >= m_pages.size()) m_pages.resize(p + 1, nullptr);
    SPage* page = m_spare;
    m_spare = nullptr;
    if (!page) page = static_cast<SPage*>(std::calloc(1, sizeof(SPage)));
    if (!page) throw std::bad_alloc();
    return m_pages[p] = page;
  }
  [[gnu::noinline]] void DropPage(size_t p) {
    std::free(m_spare);
    m_spare = m_pages[p];
    m_pages[p] = nullptr;
  }

  std::vector<SPage*> m_pages;
  SPage* m_spare = nullptr;  // empty
};

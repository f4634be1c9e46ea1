/*
 * Parses atlas text into pages and regions, and works out where each region lies on its page in
 * texture coordinates. Create reads all the lines first, then lets the host's create hook load
 * each page, and only then checks the regions and sets their coordinates, because the hook may
 * supply the page size they depend on. CreateSingle builds the same structure around a texture the
 * host already has. The atlas owns its pages and regions, and regions point to their page, so none
 * of them may outlive it.
 */
#include "drawing/skeleton/skeleton_atlas.h"

#include <cerrno>
#include <cstdlib>

namespace skeleton {
namespace {

SAtlasPageHooks g_PageHooks;

// Carriage returns count as blank, so text with CRLF line ends parses the same.
std::string Trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return std::string();
  size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

// Up to count comma-separated integers; false unless exactly count are there.
bool Integers(const std::string& value, int32_t* out, int count) {
  size_t start = 0;
  for (int i = 0; i < count; ++i) {
    size_t comma = value.find(',', start);
    // A comma must follow each item but the last: for two integers "64, 64" passes, while "64"
    // fails at the first item and "64, 64, 1" at the second.
    if ((comma == std::string::npos) != (i == count - 1)) return false;
    std::string item = Trim(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (item.empty()) return false;
    // strtol sets errno on overflow but never clears it, so an old error would be taken for a bad
    // number.
    errno = 0;
    char* end = nullptr;
    long number = std::strtol(item.c_str(), &end, 10);
    // The bound also keeps sums such as x + width well inside int32_t.
    if (*end != '\0' || errno != 0 || number < -1000000 || number > 1000000) return false;
    out[i] = int32_t(number);
    start = comma + 1;
  }
  return true;
}

void SetUVs(AtlasRegion& r) {
  // A page of unknown size divides by 1, which leaves the coordinates in pixels.
  const float w = r.page->width > 0 ? float(r.page->width) : 1.0f;
  const float h = r.page->height > 0 ? float(r.page->height) : 1.0f;
  r.u = float(r.x) / w;
  r.v = float(r.y) / h;
  // On a page 64 wide, x 32 and width 16 give u 0.5 and u2 0.75. A rotated region lies on its
  // side, so its height runs along x.
  r.u2 = float(r.x + (r.rotate ? r.height : r.width)) / w;
  r.v2 = float(r.y + (r.rotate ? r.width : r.height)) / h;
}

}  // namespace

void Atlas_SetPageHooks(const SAtlasPageHooks& hooks) { g_PageHooks = hooks; }

std::unique_ptr<Atlas> Atlas::Create(const char* text, size_t length, const char* directory, std::string& error) {
  std::unique_ptr<Atlas> atlas(new Atlas());
  // Null text reads as empty and gives an atlas without pages.
  if (!text) length = 0;
  const std::string dir = directory ? directory : "";
  AtlasPage* page = nullptr;
  AtlasRegion* region = nullptr;
  size_t pos = 0, lineNumber = 0;
  auto fail = [&](const std::string& what) {
    error = "atlas line " + std::to_string(lineNumber) + ": " + what;
    return nullptr;
  };
  while (pos < length) {
    size_t end = pos;
    while (end < length && text[end] != '\n') ++end;
    std::string line = Trim(std::string(text + pos, end - pos));
    pos = end + 1;
    ++lineNumber;
    if (line.empty()) {
      page = nullptr;  // the next name starts a page
      region = nullptr;
      continue;
    }
    size_t colon = line.find(':');
    if (colon == std::string::npos) {
      // A line without a colon names a page right after a blank line or at the start, and a region
      // otherwise.
      if (!page) {
        atlas->m_pages.push_back(std::make_unique<AtlasPage>());
        page = atlas->m_pages.back().get();
        page->name = line;
      } else {
        atlas->m_regions.push_back(std::make_unique<AtlasRegion>());
        region = atlas->m_regions.back().get();
        region->name = line;
        region->page = page;
      }
      continue;
    }
    if (!page) return fail("a field outside any page");
    const std::string key = Trim(line.substr(0, colon)), value = Trim(line.substr(colon + 1));
    int32_t n[2] = {0, 0};
    // Until the first region is named, fields describe the page; after that "size" means the
    // region's size.
    if (!region) {
      if (key == "size") {
        if (!Integers(value, n, 2) || n[0] < 0 || n[1] < 0) return fail("a page size of two counts");
        page->width = n[0];
        page->height = n[1];
      }
      continue;  // format, filter, repeat: the host decides
    }
    if (key == "rotate") {
      region->rotate = value == "true";
    } else if (key == "xy" || key == "size" || key == "orig" || key == "offset") {
      if (!Integers(value, n, 2)) return fail("two integers for " + key);
      if (key == "xy") region->x = n[0], region->y = n[1];
      else if (key == "size") region->width = n[0], region->height = n[1];
      else if (key == "orig") region->originalWidth = n[0], region->originalHeight = n[1];
      else region->offsetX = n[0], region->offsetY = n[1];
      // Only the offset may be negative.
      if (key != "offset" && (n[0] < 0 || n[1] < 0)) return fail("a negative " + key);
    } else if (key == "index") {
      if (!Integers(value, n, 1)) return fail("an integer index");
      region->index = n[0];
    }
  }
  // Runs after the whole text has parsed, so a syntax error loads no texture.
  for (auto& p : atlas->m_pages) {
    if (g_PageHooks.create) g_PageHooks.create(p.get(), (dir + p->name).c_str());
  }
  for (auto& r : atlas->m_regions) {
    // Without an "orig" field the region counts as unstripped.
    if (r->originalWidth == 0 && r->originalHeight == 0) {
      r->originalWidth = r->width;
      r->originalHeight = r->height;
    }
    const int32_t w = r->rotate ? r->height : r->width, h = r->rotate ? r->width : r->height;
    // A page whose size is still unknown skips this check. On a page 64 wide, x 40 with w 32
    // reaches 72 and is refused.
    if (r->page->width > 0 && r->page->height > 0 &&
        (int64_t(r->x) + w > r->page->width || int64_t(r->y) + h > r->page->height)) {
      error = "atlas region " + r->name + " lies outside its page";
      return nullptr;
    }
    SetUVs(*r);
  }
  return atlas;
}

std::unique_ptr<Atlas> Atlas::CreateSingle(const char* name, int32_t rendererObject, int32_t pageWidth,
                                           int32_t pageHeight, int32_t x, int32_t y, int32_t width, int32_t height) {
  std::unique_ptr<Atlas> atlas(new Atlas());
  atlas->m_pages.push_back(std::make_unique<AtlasPage>());
  AtlasPage* page = atlas->m_pages.back().get();
  page->name = name ? name : "";
  page->width = pageWidth;
  page->height = pageHeight;
  page->rendererObject = rendererObject;
  atlas->m_regions.push_back(std::make_unique<AtlasRegion>());
  AtlasRegion* region = atlas->m_regions.back().get();
  region->name = page->name;
  region->page = page;
  region->x = x;
  region->y = y;
  region->width = region->originalWidth = width;
  region->height = region->originalHeight = height;
  SetUVs(*region);
  return atlas;
}

Atlas::~Atlas() {
  // A Create that fails also ends here, so the dispose hook can meet pages that were never given a
  // texture and still have rendererObject -1.
  for (auto& p : m_pages)
    if (g_PageHooks.dispose) g_PageHooks.dispose(p.get());
}

AtlasRegion* Atlas::FindRegion(const std::string& name) const {
  // When names repeat, the region listed first wins.
  for (const auto& r : m_regions)
    if (r->name == name) return r.get();
  return nullptr;
}

}  // namespace skeleton

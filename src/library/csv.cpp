/*
 * Turns a comma-separated file into a new grid of strings. The text is cut into lines first and
 * each line is then parsed alone, so a quoted field cannot run over a line end. The first line is
 * parsed once for the width and again for its cells.
 */
#include "library/csv.h"

#include "foundation/console.h"
#include "foundation/file_layer.h"
#include "foundation/memory.h"
#include "library/ds_core.h"
#include "library/ds_grid.h"

// Makes one pass and returns at least one field, even for an empty line. The text a,"b,c",d gives
// the fields a and b,c and d.
std::vector<std::string> Support_ParseCSVRow(std::string_view line) {
  std::vector<std::string> fields(1);
  bool inQuotes = false, afterComma = false, pendingQuote = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      // Inside quotes, a quote before anything but a comma or the end is held as pending, and the
      // next such quote adds one character: "a""b" gives a"b.
      const bool closes = inQuotes && (i + 1 == line.size() || line[i + 1] == ',');
      if (closes) {
        inQuotes = false;
      } else if (i == 0 || afterComma) {
        inQuotes = true;
      } else if (pendingQuote) {
        fields.back() += '"';
        pendingQuote = false;
      } else {
        pendingQuote = true;
      }
      afterComma = false;
    } else if (c == ',' && !inQuotes) {
      fields.emplace_back();
      afterComma = true;
    } else {
      fields.back() += c;
      afterComma = false;
    }
  }
  return fields;
}

std::vector<std::string_view> Support_CSVLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    // Steps over the LF of a CR LF pair, which would otherwise add an empty line.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  return lines;
}

namespace {

// A 512 x 256 grid is exactly 131072 cells and passes at any file size; 200000 cells need at least
// 12500 bytes.
constexpr int64_t kCsvFreeCells = int64_t(1) << 17;
constexpr int64_t kCsvCellsPerByte = 16;

}  // namespace

int32_t Support_LoadCSV(const char* name) {
  int64_t length = 0;
  uint8_t* data = LoadSave_ReadFoundFile(name, &length);
  if (data == nullptr) return -1;
  // The line views below point into this string, so it has to live until the last row is stored;
  // the loaded block can go at once.
  const std::string text(reinterpret_cast<const char*>(data), size_t(length));
  MemoryManager::Free(data);
  const std::vector<std::string_view> lines = Support_CSVLines(text);
  if (lines.empty() || lines.size() > size_t(INT32_MAX)) return -1;
  const size_t width = Support_ParseCSVRow(lines[0]).size();
  if (!DsGrid_SizeFits(int64_t(width), int64_t(lines.size()))) return -1;
  // The grid is the first line's width by the line count, so a small file of
  // one long line and many empty ones would ask for a grid quadratic in its
  // size (2 KB for a million cells, 16 MB to make and clear). A grid past
  // 2^17 cells (2 MB) must have at most 16 cells per byte.
  const int64_t cells = int64_t(width) * int64_t(lines.size());
  if (cells > kCsvFreeCells && cells > kCsvCellsPerByte * length) {
    ErrorConsole->Output("load_csv - %s would make a grid of %zu x %zu cells from %lld bytes\n", name, width,
                         lines.size(), static_cast<long long>(length));
    return -1;
  }
  const int32_t id = DsGrid_CreateId(int32_t(width), int32_t(lines.size()));
  CDsGrid* grid = DsGrid_Get(id);
  for (size_t row = 0; row < lines.size(); ++row) {
    // Parsing an empty line would give one empty field and overwrite column 0 with an empty
    // string.
    if (lines[row].empty()) continue;
    const std::vector<std::string> fields = Support_ParseCSVRow(lines[row]);
    // Fields past the first line's width are dropped, and a shorter line leaves its remaining
    // cells as made.
    for (size_t column = 0; column < fields.size() && column < width; ++column) {
      SValue cell = SValue_MakeUndefined();
      SValue_InitString(cell, fields[column].c_str());
      grid->SetCell(int32_t(column), int32_t(row), cell);
      SValue_Clear(cell);
    }
  }
  return id;
}

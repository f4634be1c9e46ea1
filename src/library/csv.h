// Comma-separated files into grids of strings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The fields of one line: quotes open a field at its start or after a
// field-ending comma and close it before a comma or the line's end; other
// quotes pair up (a doubled quote gives one); commas inside quotes are kept.
std::vector<std::string> Support_ParseCSVRow(std::string_view line);
// The lines of a text: one per terminator (CR, LF, or CR LF counting once);
// text after the last terminator is left out.
std::vector<std::string_view> Support_CSVLines(std::string_view text);
// A new ds_grid of the file's fields (save area first, then the bundle):
// width from the first line, one row per line; -1 for a missing or empty
// file or one without a line terminator. Empty lines leave their row's cells as made.
// A file whose grid would pass 2^24 cells with more than 16 cells per byte of
// the file (one long line over many empty ones) is refused with -1 and a
// message on the error console.
int32_t Support_LoadCSV(const char* name);

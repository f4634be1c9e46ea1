/*
 * Builds a command line in which each name is one quoted token, and keeps the names beside it
 * because quoting may drop characters.
 */
#include "foundation/command_text.h"

namespace {

// Without a NUL, find answers npos and substr keeps the whole name.
std::string_view UpToNul(std::string_view name) { return name.substr(0, name.find('\0')); }

}  // namespace

void SCommandText::AddWords(std::string_view words) {
  if (!text.empty()) text += ' ';
  text += words;
}

void SCommandText::AddName(std::string_view name) {
  name = UpToNul(name);
  AddWords(CommandText_Quoted(name));
  names.emplace_back(name);
}

SCommandText CommandText_Game(std::string_view path) {
  SCommandText line;
  line.AddWords("-game");
  line.AddName(path);
  return line;
}

std::string CommandText_Quoted(std::string_view name) {
  name = UpToNul(name);
  std::string quoted = "\"";
  for (const char c : name)
    if (c != '"') quoted += c;
  return quoted + '"';
}

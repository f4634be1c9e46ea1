// A command line for the runner made of options and names (a game file, the
// game to go back to): the text that is shown and parsed, and each name it
// holds, whole. The runner's tokenizer has no escape (a double quote only
// switches quoting on and off and is never part of a token), so no text
// carries a name that holds one. A name therefore goes into the text between
// quotes with its own double quotes left out, one token whatever else it
// holds (blanks, controls, backslashes, bytes beyond ASCII), and the parse
// takes the name itself for that token (ParseCommandLine of an SCommandText,
// runner/command_line.h). However a name reads, it adds no option.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct SCommandText {
  std::string text;
  std::vector<std::string> names;  // in the order the text holds them

  // Appends the words as they are, after a blank unless the text is empty.
  void AddWords(std::string_view words);
  // Appends the name as one token, after a blank unless the text is empty,
  // and carries it whole. A name ends at its first NUL, as the C strings
  // names come from do.
  void AddName(std::string_view name);
};

// The command line that runs one game: -game "<path>".
SCommandText CommandText_Game(std::string_view path);

// How the text holds the name: between quotes, its own double quotes left out.
std::string CommandText_Quoted(std::string_view name);

/*
 * Turns the argument list into options and an action, and later joins the leftover runner options
 * into the runner's command text. Host options are read up to the first argument that is empty or
 * does not begin with '-'; that one is the game, and whatever follows is stored unchecked. Double
 * quotes in runner options are therefore found only when the command text is built, not while
 * parsing.
 */
#include "host/host_options.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

EHostAction Refuse(SHostOptions& options, std::string error) {
  options.error = std::move(error);
  return EHostAction::kUsage;
}

// A runner option as a command-line token: quoted when it holds a blank or is empty.
std::string Token(const std::string& text) {
  bool blank = text.empty();
  // As a signed char, a byte from 0x80 up is negative and so below 33: text with UTF-8 letters is
  // quoted too, not just text with blanks or control characters.
  for (char c : text) blank = blank || static_cast<signed char>(c) < 33;
  return blank ? "\"" + text + "\"" : text;
}

}  // namespace

std::string Host_AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::string directory(4096, '\0');
  // Fails when the working folder is gone or its path does not fit the buffer; the caller then
  // gets the relative path back.
  if (!getcwd(directory.data(), directory.size())) return path;
  // Cuts the zero padding off; otherwise the path would be appended after 4096 characters.
  directory.resize(std::strlen(directory.c_str()));
  return directory + "/" + path;
}

EHostAction Host_ParseOptions(int argc, const char* const* argv, SHostOptions& options) {
  options = SHostOptions{};
  int index = 1;
  for (; index < argc; ++index) {
    const std::string option = argv[index];
    if (option.empty() || option[0] != '-') break;
    if (option == "--help") return EHostAction::kHelp;
    if (option == "--version") return EHostAction::kVersion;
    if (option == "--no-frame-limit") {
      options.frameLimit = false;
    } else if (option == "--fake-clock") {
      options.fakeClock = true;
    } else if (option == "--stream-cpu") {
      options.streamCpu = true;
    } else if (option == "--offscreen") {
      options.offscreen = true;
    } else if (option == "--window") {
      options.window = true;
    } else if (option == "--save-dir" || option == "--max-frames" || option == "--input" || option == "--answers" ||
               option == "--screenshot" ||
               option == "--sound-wav" || option == "--launch-notification" || option == "--launch-url") {
      if (index + 1 >= argc) return Refuse(options, option + " needs a value");
      // The next argument is the value whatever it looks like: "--input --window" names a file
      // "--window" and opens no window.
      const std::string value = argv[++index];
      if (option == "--save-dir") {
        options.saveDirectory = Host_AbsolutePath(value);
      } else if (option == "--input") {
        options.inputFile = value;
      } else if (option == "--answers") {
        options.answersFile = value;
      } else if (option == "--launch-notification") {
        options.launchNotification = true;
        options.notificationData = value;
      } else if (option == "--launch-url") {
        options.launchUrl = value;
      } else if (option == "--screenshot") {
        // Tested before the path is made absolute, since an empty name would turn into the working
        // folder plus '/' and no longer look empty.
        if (value.empty()) return Refuse(options, "--screenshot needs a file name");
        options.screenshot = Host_AbsolutePath(value);
      } else if (option == "--sound-wav") {
        if (value.empty()) return Refuse(options, "--sound-wav needs a file name");
        options.soundWav = Host_AbsolutePath(value);
      } else {
        char* end = nullptr;
        options.maxFrames = std::strtoll(value.c_str(), &end, 10);
        // Empty text needs its own test: strtoll reads it as 0 and leaves end on the terminator,
        // as for a good number. "12x" stops at the x and is refused, "0" is accepted, and a
        // negative count is refused, which keeps -1 free to mean not given.
        if (value.empty() || *end != '\0' || options.maxFrames < 0) return Refuse(options, "bad frame count " + value);
      }
    } else {
      return Refuse(options, "unknown option " + option);
    }
  }
  if (options.window && options.offscreen) return Refuse(options, "--window and --offscreen exclude each other");
  if (index >= argc) return Refuse(options, "no game given");
  options.game = argv[index++];
  for (; index < argc; ++index) options.runnerOptions.emplace_back(argv[index]);
  return EHostAction::kRun;
}

bool Host_RunnerCommandLine(const std::string& gamePath, const std::vector<std::string>& runnerOptions,
                            SCommandText& commandLine, std::string& error) {
  // Replaces what the caller had. After a refusal below, commandLine still holds the game and the
  // options before the bad one.
  commandLine = CommandText_Game(gamePath);
  for (const std::string& option : runnerOptions) {
    if (option.find('"') != std::string::npos) {
      error = "runner options cannot hold a double quote: " + option;
      return false;
    }
    commandLine.AddWords(Token(option));
  }
  return true;
}

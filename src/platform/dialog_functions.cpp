/*
 * Implements the script functions for splash settings, message boxes, questions, text input and
 * file dialogs. The splash setters fill one shared settings object. Blocking dialogs run a host
 * call inside InputQuery_Blocking and return its answer, while the async ones queue a request and
 * return its id at once. Many of the other functions only print a line or give a fixed answer.
 * Interaction_RegisterDialogFunctions connects them all to their script names.
 */
#include "platform/dialog_functions.h"

#include <cstdlib>

#include "foundation/args.h"
#include "foundation/builtins.h"
#include "foundation/console.h"
#include "foundation/memory.h"
#include "foundation/run_globals.h"
#include "foundation/utilities.h"
#include "host/dialogs.h"
#include "library/builtin_handler.h"
#include "network/debug_interface.h"
#include "network/network_services.h"
#include "platform/input_query.h"
#include "platform/io_input.h"

namespace {

// The title shared by the questions, text inputs and queued messages. As a local static it is
// built on first use, so a caller that runs during start-up finds it ready. The reference lets
// Interaction_SetDialogCaption replace the text.
std::string& Caption() {
  static std::string caption = "Made with Vantor: Brisal";
  return caption;
}

// With a debugger attached to version-2 content that allows it, it is told of
// the dialog about to hold the game.
void TellDebugger(const char* what) {
  // All three conditions must hold, and the connection is tested last, only when the content
  // allows a debugger.
  if (Run_Version2 && !Game_DebuggerDisabled && Debug_IsConnected()) Debug_PostEvent(1, what);
}

// Splash and show functions.
VANTOR_BUILTIN_ARGS(F_SplashSetCaption, 1) {
  Splash_Settings().caption = Arg_GetStringOrEmpty(args, 0);
  // Tells a caption set to the empty text from one that was never set.
  Splash_Settings().hasCaption = true;
}
VANTOR_BUILTIN_ARGS(F_SplashSetFullscreen, 1) { Splash_Settings().fullscreen = Arg_GetBool(args, 0); }
VANTOR_BUILTIN_ARGS(F_SplashSetSize, 2) {
  Splash_Settings().width = Arg_GetInt32(args, 0);
  Splash_Settings().height = Arg_GetInt32(args, 1);
}
VANTOR_BUILTIN_ARGS(F_SplashSetAdapt, 1) { Splash_Settings().adapt = Arg_GetBool(args, 0); }
VANTOR_BUILTIN_ARGS(F_SplashSetBorder, 1) { Splash_Settings().border = Arg_GetBool(args, 0); }
VANTOR_BUILTIN_ARGS(F_SplashSetTop, 1) { Splash_Settings().top = Arg_GetBool(args, 0); }
VANTOR_BUILTIN_ARGS(F_SplashSetColor, 1) { Splash_Settings().colour = Arg_GetInt32(args, 0); }
VANTOR_BUILTIN_ARGS(F_SplashSetMain, 1) { Splash_Settings().main = Arg_GetBool(args, 0); }
VANTOR_BUILTIN_ARGS(F_SplashSetScale, 1) { Splash_Settings().scale = Arg_GetReal(args, 0); }
VANTOR_BUILTIN_ARGS(F_SplashSetCursor, 1) { Splash_Settings().cursor = Arg_GetBool(args, 0); }
VANTOR_BUILTIN_ARGS(F_SplashSetInterrupt, 1) { Splash_Settings().interrupt = Arg_GetBool(args, 0); }
VANTOR_BUILTIN_ARGS(F_SplashSetStopKey, 1) { Splash_Settings().stopKey = Arg_GetBool(args, 0); }
VANTOR_BUILTIN_ARGS(F_SplashSetStopMouse, 1) { Splash_Settings().stopMouse = Arg_GetBool(args, 0); }

// The video, image and text back ends show nothing here and never fail.
VANTOR_BUILTIN_ARGS(F_SplashShowVideo, 2) {
  // Both arguments are converted and then dropped. IO_Clear still runs, just as it does after a
  // dialog that was really shown.
  Arg_GetStringOrEmpty(args, 0);
  Arg_GetBool(args, 1);
  IO_Clear();
}
VANTOR_BUILTIN_ARGS(F_SplashShowImage, 2) {
  Arg_GetStringOrEmpty(args, 0);
  Arg_GetInt32(args, 1);
  IO_Clear();
}
VANTOR_BUILTIN_ARGS(F_SplashShowText, 2) {
  Arg_GetStringOrEmpty(args, 0);
  Arg_GetInt32(args, 1);
  IO_Clear();
}
// Keeps the two settings opposite: full screen means not in the main window, and the reverse. It
// overwrites what splash_set_fullscreen and splash_set_main stored, and the new values stay for
// later calls.
void ShowFull(bool full) {
  Splash_Settings().fullscreen = full;
  Splash_Settings().main = !full;
}
VANTOR_BUILTIN_ARGS(F_ShowImage, 3) {
  Arg_GetStringOrEmpty(args, 0);
  // The second argument has a lasting effect through the splash settings, although no image
  // appears.
  ShowFull(Arg_GetBool(args, 1));
  Arg_GetInt32(args, 2);
  IO_Clear();
}
VANTOR_BUILTIN_ARGS(F_ShowVideo, 3) {
  Arg_GetStringOrEmpty(args, 0);
  ShowFull(Arg_GetBool(args, 1));
  Arg_GetBool(args, 2);
  IO_Clear();
}
VANTOR_BUILTIN_ARGS(F_ShowText, 4) {
  Arg_GetStringOrEmpty(args, 0);
  ShowFull(Arg_GetBool(args, 1));
  // Stored in the same field as splash_set_color, so it also outlives this call.
  Splash_Settings().colour = Arg_GetInt32(args, 2);
  Arg_GetInt32(args, 3);
  IO_Clear();
}

// Dialogs.
VANTOR_BUILTIN_ARGS(F_ShowMessage, 1) {
  // The argument may be of any kind, since Interaction_DialogText turns it into text. The string
  // is made before the wait, so the dialog does not depend on the script's value while it is open.
  const std::string text = Interaction_DialogText(args[0]);
  // Sent before the blocking call, because the game does not get past that call until the dialog
  // is closed.
  TellDebugger("Show modal dialog");
  InputQuery_Blocking([&] { Trace_ShowMessage(text.c_str()); });
  IO_Clear();
}
VANTOR_BUILTIN_ARGS(F_ShowMessageAsync, 1) {
  const std::string text = Interaction_DialogText(args[0]);
  // The queued forms do not hold the game, so the debugger is not told. The id is what a script
  // uses to match the later answer to this request.
  const int32_t id = InputQuery_QueueMessage(Caption().c_str(), text.c_str());
  IO_Clear();
  SValue_SetReal(result, double(id));
}
VANTOR_BUILTIN_ARGS(F_ShowQuestion, 1) {
  const std::string text = Interaction_DialogText(args[0]);
  TellDebugger("Show modal dialog");
  // InputQuery_Blocking hands back what the lambda returns, here the user's yes or no, which
  // becomes 1 or 0 for the script.
  const bool yes = InputQuery_Blocking([&] { return Host_AskQuestion(Caption().c_str(), text.c_str()); });
  IO_Clear();
  SValue_SetReal(result, yes ? 1.0 : 0.0);
}
VANTOR_BUILTIN_ARGS(F_ShowQuestionAsync, 1) {
  const std::string text = Interaction_DialogText(args[0]);
  const int32_t id = InputQuery_QueueQuestion(Caption().c_str(), text.c_str());
  IO_Clear();
  SValue_SetReal(result, double(id));
}
// The blocking text input: true with the text typed.
bool AskString(SValue* args, std::string& text) {
  // The first argument is taken as a string, while the second goes through Interaction_DialogText
  // and may thus be a number as well.
  const std::string prompt = Arg_GetStringOrEmpty(args, 0);
  const std::string shown = Interaction_DialogText(args[1]);
  const bool given = InputQuery_Blocking(
      [&] { return Host_GetString(Caption().c_str(), prompt.c_str(), shown.c_str(), text); });
  IO_Clear();
  return given;
}
VANTOR_BUILTIN_ARGS(F_GetString, 2) {
  std::string text;
  // Cleared on a cancelled input, so that the script gets an empty text whatever the host call
  // left in the variable.
  if (!AskString(args, text)) text.clear();
  SValue_SetString(result, text.c_str());
}
VANTOR_BUILTIN_ARGS(F_GetInteger, 2) {
  std::string text;
  // atof reads the leading number and ignores the rest: "12 apples" gives 12, and a text without a
  // number gives 0. When the input is cancelled the result is not written here.
  if (AskString(args, text)) SValue_SetReal(result, std::atof(text.c_str()));
}
// Registered for get_integer_async as well, so both names queue the same kind of text input.
VANTOR_BUILTIN_ARGS(F_GetStringAsync, 2) {
  const std::string prompt = Arg_GetStringOrEmpty(args, 0);
  const std::string shown = Interaction_DialogText(args[1]);
  SValue_SetReal(result, double(InputQuery_QueueInput(Caption().c_str(), prompt.c_str(), shown.c_str())));
}
// Both arguments are taken as strings and handed to the queue in the order user, password; no
// caption is passed.
VANTOR_BUILTIN_ARGS(F_GetLoginAsync, 2) {
  const std::string user = Arg_GetStringOrEmpty(args, 0);
  const std::string password = Arg_GetStringOrEmpty(args, 1);
  SValue_SetReal(result, double(InputQuery_QueueLogin(user.c_str(), password.c_str())));
}
VANTOR_BUILTIN_ARGS(F_ShowError, 2) {
  const std::string text = Arg_GetStringOrEmpty(args, 0);
  const bool abort = Arg_GetBool(args, 1);
  // The abort argument goes straight to the error display. Unlike with the other dialogs, the
  // debugger is told after this call and not before it.
  Error_ShowRuntime(text.c_str(), abort);
  TellDebugger("Show error");
}
VANTOR_BUILTIN_ARGS(F_ShowMessageExt, 4) {
  for (int i = 0; i < 4; ++i) Arg_GetStringOrEmpty(args, i);
  DebugConsole->Output("show_message_ext(str,but1,but2,but3) not impleneted\n");
  // A fixed answer of 1, since no buttons are shown to choose from.
  SValue_SetReal(result, 1.0);
  IO_Clear();
}
// Reads no arguments, and its row gives a count of 0.
VANTOR_BUILTIN(F_ShowInfo) {
  DebugConsole->Output("show_info(str) not supported\n");
  IO_Clear();
}
VANTOR_BUILTIN(F_LoadInfo) { DebugConsole->Output("load_info(str) not supported\n"); }

// Message-box styling: a line each, nothing stored.
#define VANTOR_PRINTS(name, line) \
  VANTOR_BUILTIN(name) { DebugConsole->Output(line); }
VANTOR_PRINTS(F_MessageBackground, "message_background(back) not impleneted\n")
VANTOR_PRINTS(F_MessageButton, "message_button(spr) not impleneted\n")
VANTOR_PRINTS(F_MessageAlpha, "message_alpha(alpha) not impleneted\n")
VANTOR_PRINTS(F_MessageTextFont, "message_text_font(name,size,color,style) not impleneted\n")
VANTOR_PRINTS(F_MessageButtonFont, "message_button_font(name,size,color,style) not impleneted\n")
VANTOR_PRINTS(F_MessageInputFont, "message_input_font(name,size,color,style) not impleneted\n")
VANTOR_PRINTS(F_MessageMouseColor, "message_mouse_color(col) not impleneted\n")
VANTOR_PRINTS(F_MessageInputColor, "message_input_color(col) not impleneted\n")
VANTOR_PRINTS(F_MessagePosition, "message_position(x,y) not impleneted\n")
VANTOR_PRINTS(F_MessageSize, "message_size(w,h)not impleneted\n")
VANTOR_PRINTS(F_MessageCaption, "message_caption(show,str) not impleneted\n")
#undef VANTOR_PRINTS

// Menus, colour and file dialogs.
VANTOR_BUILTIN(F_ShowMenu) {
  // Only the line is printed; the result is not written, and F_ShowMenuPos and F_GetColor do the
  // same.
  DebugConsole->Output("show_menu(str,default) not implemented.\n");
  IO_Clear();
}
VANTOR_BUILTIN(F_ShowMenuPos) {
  DebugConsole->Output("show_menu_pos(X,Y,str,default) not implemented.\n");
  IO_Clear();
}
VANTOR_BUILTIN(F_GetColor) {
  DebugConsole->Output("get_color(def) is not implemented\n");
  IO_Clear();
}
// This platform has no file dialogs: every name asked for is "".
VANTOR_BUILTIN_ARGS(F_GetFileName, 2) {
  // The arguments are converted only to be dropped. The open and the save names share this
  // handler, as they do the four-argument one below.
  Arg_GetStringOrEmpty(args, 0);
  Arg_GetStringOrEmpty(args, 1);
  SValue_SetString(result, "");
  IO_Clear();
}
VANTOR_BUILTIN_ARGS(F_GetFileNameExt, 4) {
  for (int i = 0; i < 4; ++i) Arg_GetStringOrEmpty(args, i);
  SValue_SetString(result, "");
  IO_Clear();
}
VANTOR_BUILTIN(F_GetDirectory) {
  DebugConsole->Output("get_directory(dname) not implemented.\n");
  // Written explicitly, so that a script gets a string, as from the file name functions, and not a
  // number.
  SValue_SetString(result, "");
  IO_Clear();
}
VANTOR_BUILTIN(F_GetDirectoryAlt) {
  DebugConsole->Output("get_directory_alt(capt,root) not implemented.\n");
  SValue_SetString(result, "");
  IO_Clear();
}

}  // namespace

// One object for the whole program, created on first use. It is returned by reference, so the
// setters change the settings that other callers read.
SSplashSettings& Splash_Settings() {
  static SSplashSettings settings;
  return settings;
}

// A null caption becomes an empty one, because a std::string cannot be assigned from null.
void Interaction_SetDialogCaption(const char* caption) { Caption() = caption ? caption : ""; }
// The pointer belongs to the stored string and may become invalid when the caption is next set.
const char* Interaction_DialogCaption() { return Caption().c_str(); }

std::string Interaction_DialogText(const SValue& value) {
  // Only the starting size. Buffer, cursor and capacity are passed together so that the append can
  // enlarge the buffer for longer texts, which is why buffer is used afresh after that call and no
  // earlier copy of the pointer is kept.
  int64_t capacity = 16;
  char* buffer = static_cast<char*>(MemoryManager::Alloc(uint64_t(capacity), __FILE__, __LINE__, true));
  char* cursor = buffer;
  SValue_AppendText(cursor, buffer, capacity, value);
  // Works on the buffer in place, so it has to come after the value is written and before the copy
  // into the string.
  Support_HashToNewline(buffer);
  // Copied before the buffer is released; the caller then owns a plain string and has nothing to
  // free.
  std::string text = buffer;
  MemoryManager::Free(buffer);
  return text;
}

void Interaction_RegisterDialogFunctions() {
  // Each row holds the script name, the handler and the argument count, which should match the
  // number of arguments the handler reads. Handlers that loop over four arguments, such as
  // F_GetFileNameExt, stand in rows with a count of 4.
  static const SBuiltinRow kRows[] = {
      {"splash_set_caption", F_SplashSetCaption, 1},
      {"splash_set_fullscreen", F_SplashSetFullscreen, 1},
      {"splash_set_size", F_SplashSetSize, 2},
      {"splash_set_adapt", F_SplashSetAdapt, 1},
      {"splash_set_border", F_SplashSetBorder, 1},
      {"splash_set_top", F_SplashSetTop, 1},
      {"splash_set_color", F_SplashSetColor, 1},
      {"splash_set_main", F_SplashSetMain, 1},
      {"splash_set_scale", F_SplashSetScale, 1},
      {"splash_set_cursor", F_SplashSetCursor, 1},
      {"splash_set_interrupt", F_SplashSetInterrupt, 1},
      {"splash_set_stop_key", F_SplashSetStopKey, 1},
      {"splash_set_stop_mouse", F_SplashSetStopMouse, 1},
      {"splash_show_video", F_SplashShowVideo, 2},
      {"splash_show_image", F_SplashShowImage, 2},
      {"splash_show_text", F_SplashShowText, 2},
      {"show_image", F_ShowImage, 3},
      {"show_video", F_ShowVideo, 3},
      {"show_text", F_ShowText, 4},
      {"show_message", F_ShowMessage, 1},
      {"show_message_async", F_ShowMessageAsync, 1},
      {"show_question", F_ShowQuestion, 1},
      {"show_question_async", F_ShowQuestionAsync, 1},
      {"get_string", F_GetString, 2},
      {"get_string_async", F_GetStringAsync, 2},
      {"get_integer", F_GetInteger, 2},
      {"get_integer_async", F_GetStringAsync, 2},
      {"get_login_async", F_GetLoginAsync, 2},
      {"show_error", F_ShowError, 2},
      {"show_message_ext", F_ShowMessageExt, 4},
      {"show_info", F_ShowInfo, 0},
      {"load_info", F_LoadInfo, 1},
      {"message_background", F_MessageBackground, 1},
      {"message_button", F_MessageButton, 1},
      {"message_alpha", F_MessageAlpha, 1},
      {"message_text_font", F_MessageTextFont, 4},
      {"message_button_font", F_MessageButtonFont, 4},
      {"message_input_font", F_MessageInputFont, 4},
      {"message_mouse_color", F_MessageMouseColor, 1},
      {"message_input_color", F_MessageInputColor, 1},
      {"message_position", F_MessagePosition, 2},
      {"message_size", F_MessageSize, 2},
      {"message_caption", F_MessageCaption, 2},
      {"show_menu", F_ShowMenu, 2},
      {"show_menu_pos", F_ShowMenuPos, 4},
      {"get_color", F_GetColor, 1},
      {"get_open_filename", F_GetFileName, 2},
      {"get_save_filename", F_GetFileName, 2},
      {"get_open_filename_ext", F_GetFileNameExt, 4},
      {"get_save_filename_ext", F_GetFileNameExt, 4},
      {"get_directory", F_GetDirectory, 1},
      {"get_directory_alt", F_GetDirectoryAlt, 2},
  };
  // The number of rows is worked out from the array, so adding a row needs no other change here.
  Code_Function_RegisterRows(kRows, sizeof kRows / sizeof kRows[0]);
}

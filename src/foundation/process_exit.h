// Ending the process from inside a run: -headless after a room's creation
// code, a fatal error, a game file that cannot be loaded. The program's exit
// hook runs first: it keeps what must outlive the run (the last frame drawn)
// and may turn a success into a failure when that cannot be done. Then
// standard output is flushed and the process ends with the status.
#pragma once

// Returns the status the process ends with.
using TProcessExitHook = int (*)(int status);

// Registered by the program (the default keeps the status).
void Process_SetExitHook(TProcessExitHook hook);
[[noreturn]] void Process_Exit(int status);

// In a build with the address sanitizer: the exit status the program ends
// with is kept, and when a sanitizer then ends the process in its stead (the
// leak check at exit reporting leaks, or failing in itself) one line on
// standard error gives it: "exit status N before the sanitizer ended the
// process". Whoever ran the program can so tell what the program returned
// from what the checking tool did. Nothing in other builds.
void Process_ShowStatusWhenASanitizerEnds();

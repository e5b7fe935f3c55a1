#pragma once

namespace tavrel {

// A program's main calls this before any command runs. Where a file system has no unnamed
// files, a command writes its output under a hidden name first; from this call on, such a name
// is removed should any signal whose default action ends the process end it (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGXFSZ, a crash's SIGSEGV, the real-time ones ...), which
// then ends as that signal would have ended it. A signal ignored at the time of the call stays
// ignored. Apart from this the engine leaves every signal's handling to the program.
void InstallSignalCleanup();

}  // namespace tavrel

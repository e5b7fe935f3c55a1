#pragma once

#include <string>

namespace tavrel {

// Under a thread limit (ulimit -u) Qt can't start some of the threads it relies on, and waits
// for them for ever: the window never shows, or never paints. These make sure the window either
// has its threads or never starts.

// Returns why the threads Qt needs beside the program's own (the X connection's reader, the
// D-Bus connection's, one for painting) can't all run at once, or empty when they can. It is
// called before the application object starts any of them.
std::string ThreadShortage();

// Keeps the painting that Qt shares out across its pool to one pool thread, started now and kept
// for the whole run, so that no paint ever waits for a thread that can't be started. Returns why
// that thread could not start, or empty when it runs.
std::string KeepOnePaintingThread();

}  // namespace tavrel

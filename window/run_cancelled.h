#pragma once

namespace tavrel {

// Thrown from a command's KeepAlive once the user has closed its window: the command unwinds,
// releasing what it holds and discarding an unfinished output. Not an error: nothing reports it.
struct RunCancelled {};

}  // namespace tavrel

#pragma once

namespace tavrel::cli {

// The program ignores SIGPIPE so that a command whose reader goes away unwinds as after any
// failed write; it then ends by SIGPIPE all the same, quietly and with status 141, as other
// filters do. A file-size limit is ignored too: the command reports the failed write.
void IgnoreWriteSignals();

// Returns true when standard output is a pipe or socket whose reader has gone away.
bool StandardOutputReaderGone();

// Ends the program as SIGPIPE's default action does.
[[noreturn]] void EndByBrokenPipe();

// Flushes standard output, keeping the first failure's reason for CloseStandardOutput; returns
// the error number, 0 when everything got out.
int FlushStandardOutput();

// Flushes and closes standard output (as coreutils' close_stdout): returns `status` when
// everything printed there got out; ends by EndByBrokenPipe when its reader went away; otherwise
// reports "tavrel-cli: -: Stream write error." with the system's reason and gives 1.
int CloseStandardOutput(int status);

}  // namespace tavrel::cli

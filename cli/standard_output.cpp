#include "standard_output.h"

#include "error_texts.h"
#include "platform_error.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrel::cli {

namespace {

// Holds the reason of the first failed flush: the stream keeps only that one failed.
int firstFlushError = 0;

}  // namespace

void IgnoreWriteSignals()
{
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

bool StandardOutputReaderGone()
{
    struct stat st {};
    if (::fstat(STDOUT_FILENO, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)))
        return false;
    pollfd out{STDOUT_FILENO, POLLOUT, 0};
    return ::poll(&out, 1, 0) == 1 && (out.revents & (POLLERR | POLLHUP)) != 0;
}

void EndByBrokenPipe()
{
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);
    std::_Exit(128 + SIGPIPE);  // this is reached only if SIGPIPE is blocked
}

int FlushStandardOutput()
{
    if (std::fflush(stdout) == 0)
        return 0;
    const int error = errno;
    if (firstFlushError == 0)
        firstFlushError = error;
    return error;
}

int CloseStandardOutput(int status)
{
    FlushStandardOutput();
    int error = firstFlushError;
    bool failed = error != 0 || std::ferror(stdout) != 0;
    if (failed && (error == EPIPE || StandardOutputReaderGone()))
        EndByBrokenPipe();
    // A standard output closed from the start fails to close too; that matters only when
    // something was to be written there, which the flush has found.
    if (std::fclose(stdout) != 0 && errno != EBADF) {
        failed = true;
        error = error != 0 ? error : errno;
    }
    if (!failed)
        return status;
    const std::string text = ComplaintText(PlatformError(PlatformError::Kind::Write, Concern::Output, error));
    std::fprintf(stderr, "tavrel-cli: -: %s\n", text.c_str());
    return 1;
}

}  // namespace tavrel::cli

#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

namespace tavrel {

// Names the file a command's error is about.
enum class Concern { Input, Output };

// Names a file in an error: as the command was given it, and made absolute as the error's text
// shows it. The absolute form is found when the file is first opened, so that no error needs the
// file system to be told.
struct ErrorFile {
    std::string given;
    std::string absolute;
};

// Reports a failed platform operation as what happened: its kind, the file, the system's error
// number (0 where there is none). It holds no text: error_texts.h words it.
class PlatformError : public std::exception {
public:
    enum class Kind {
        CannotOpen,       // the input can't be opened, for the error number's reason
        CannotCreate,     // the output can't be created or replaced, for the error number's reason
        NotARegularFile,  // the file is neither of those (a folder, a socket, a block device)
        TooLarge,         // the input's lengths would not fit a 64-bit number
        OutputIsInput,    // the output is the input, which the command holds open
        Read,             // a read of the input failed, or the input changed under the lock
        Write,            // a write of the output failed
        OutOfMemory,
    };

    PlatformError(Kind kind, Concern concern, int error = 0, ErrorFile file = {})
        : kind_(kind), concern_(concern), error_(error), file_(std::move(file))
    {
    }

    Kind kind() const { return kind_; }
    Concern concern() const { return concern_; }
    int error() const { return error_; }
    const ErrorFile& file() const { return file_; }
    // Names the kind, for a log; what the user sees comes from error_texts.h.
    const char* what() const noexcept override
    {
        switch (kind_) {
        case Kind::CannotOpen:
            return "cannot open the input";
        case Kind::CannotCreate:
            return "cannot create the output";
        case Kind::NotARegularFile:
            return "not a regular file";
        case Kind::TooLarge:
            return "the input is too large";
        case Kind::OutputIsInput:
            return "the output is the input";
        case Kind::Read:
            return "read error";
        case Kind::Write:
            return "write error";
        case Kind::OutOfMemory:
            return "out of memory";
        }
        return "platform error";
    }

private:
    Kind kind_;
    Concern concern_;
    int error_;
    ErrorFile file_;
};

// Says what is wrong with a line that a token text can't have.
enum class TokenFault {
    NotAToken,        // an unknown token
    NoLineEnd,        // a line not ended by CR LF
    NotTheSpace,      // a token where the "b" of a group's space must be
    SplitRun,         // a run of equal digits split in two
    GroupTooLong,     // runs past 8 digits
    LastGroupsSpace,  // the last group's space, which a token text leaves out
    EndsInsideGroup,  // the text ends before its last group does
};

// Is thrown for a text that is not a token text: the line and what is wrong with it, and the
// input, once the command has named it (none for standard input).
class NotATokenText : public std::exception {
public:
    NotATokenText(std::int64_t line, TokenFault fault) : line_(line), fault_(fault) {}

    std::int64_t line() const { return line_; }
    TokenFault fault() const { return fault_; }
    const ErrorFile& input() const { return input_; }
    void SetInput(ErrorFile input) { input_ = std::move(input); }
    const char* what() const noexcept override { return "not a token text"; }

private:
    std::int64_t line_;
    TokenFault fault_;
    ErrorFile input_;
};

}  // namespace tavrel

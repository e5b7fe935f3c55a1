/*
 * Turns exceptions into the sentences a user reads. ErrorMessage picks the wording by the
 * exception's type and quotes paths with the function it is given; SystemReason adds what the
 * system said, for failed reads and writes alone. The box and the complaint join the two
 * differently: the box puts the reason on a line of its own, the complaint puts it in brackets.
 */
#include "error_texts.h"

#include "command_view.h"
#include "int_to_str.h"
#include "platform_error.h"

#include <cerrno>
#include <cstring>
#include <new>

namespace tavrel {

namespace {

// Serves two cases: a lock held by another, and an output that is the input itself.
constexpr const char* kSharingViolation =
    "The process cannot access the file because it is being used by another process.";

// Returns the system's text for an error number; a lock another holder keeps is the sharing
// violation, as the window has always said.
std::string ReasonText(int error)
{
    if (error == EWOULDBLOCK)
        return kSharingViolation;
    return std::strerror(error);
}

// Returns the path as a message shows it: a NUL, which names no file, as the symbol for it, since
// the text would end there.
std::string Shown(std::string path)
{
    // The search resumes at the replaced place and still moves on, as the symbol's three UTF-8
    // bytes hold no NUL.
    for (std::size_t at = 0; (at = path.find('\0', at)) != std::string::npos;)
        path.replace(at, 1, "\u2400");
    return path;
}

// Returns the path in double quotes, as the window's texts show it.
std::string InDoubleQuotes(const std::string& path)
{
    return '"' + Shown(path) + '"';
}

std::string FileSentence(Concern concern, const ErrorFile& file, const std::string& reason, PathQuote quote)
{
    const char* start = concern == Concern::Input ? "Cannot open file " : "Cannot create file ";
    return start + quote(file.absolute) + ". " + reason;
}

const char* FaultText(TokenFault fault)
{
    switch (fault) {
    case TokenFault::NotAToken:
        return "is not a token (\"a\", \"b\", \"2a\" to \"8a\" or \"2b\" to \"8b\")";
    case TokenFault::NoLineEnd:
        return "does not end with CR LF";
    case TokenFault::NotTheSpace:
        return "is not the \"b\" of the space that ends a group";
    case TokenFault::SplitRun:
        return "splits a run of equal digits in two";
    case TokenFault::GroupTooLong:
        return "makes a group of more than 8 digits";
    case TokenFault::LastGroupsSpace:
        return "is the space of the last group, which a token text leaves out";
    case TokenFault::EndsInsideGroup:
        return "ends the text inside a group";
    }
    // Reached only by a value outside the enum; without a default label, the compiler can warn of
    // a fault that has no case.
    return "";
}

std::string PlatformMessage(const PlatformError& error, PathQuote quote)
{
    switch (error.kind()) {
    case PlatformError::Kind::CannotOpen:
    case PlatformError::Kind::CannotCreate:
        return FileSentence(error.concern(), error.file(), ReasonText(error.error()), quote);
    case PlatformError::Kind::NotARegularFile:
        return FileSentence(error.concern(), error.file(), "Not a regular file", quote);
    case PlatformError::Kind::TooLarge:
        // The sentence is always the one about opening, whatever concern the error carries, and
        // the reason is the system's text for EFBIG.
        return FileSentence(Concern::Input, error.file(), std::strerror(EFBIG), quote);
    case PlatformError::Kind::OutputIsInput:
        return FileSentence(Concern::Output, error.file(), kSharingViolation, quote);
    case PlatformError::Kind::Read:
        return "Stream read error";
    case PlatformError::Kind::Write:
        return "Stream write error";
    case PlatformError::Kind::OutOfMemory:
        return kOutOfMemory;
    }
    return "";
}

std::string DecodeMessage(const NotATokenText& error, PathQuote quote)
{
    // An empty given path stands for standard input, which is named without quotes.
    const std::string input = error.input().given.empty() ? "standard input" : quote(error.input().absolute);
    return "Cannot decode " + input + ". " + RefusalText(error);
}

}  // namespace

std::string RefusalText(const NotATokenText& refusal)
{
    return "Line " + IntToStr(refusal.line()) + " " + FaultText(refusal.fault());
}

std::string ErrorMessage(const std::exception& error, PathQuote quote)
{
    // A null quote means the window's double quotes, so the functions called below can call quote
    // unchecked.
    if (quote == nullptr)
        quote = InDoubleQuotes;
    if (const auto* platform = dynamic_cast<const PlatformError*>(&error))
        return PlatformMessage(*platform, quote);
    if (const auto* decode = dynamic_cast<const NotATokenText*>(&error))
        return DecodeMessage(*decode, quote);
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr)
        return kOutOfMemory;
    // Any other exception speaks for itself, and its text is passed on with no path quoted.
    return error.what();
}

std::string SystemReason(const std::exception& error)
{
    const auto* platform = dynamic_cast<const PlatformError*>(&error);
    if (platform == nullptr || platform->error() == 0)
        return {};
    // For the other kinds a reason would be a repetition or beside the point: the sentences about
    // opening and creating already end with it.
    const PlatformError::Kind kind = platform->kind();
    if (kind != PlatformError::Kind::Read && kind != PlatformError::Kind::Write)
        return {};
    return std::strerror(platform->error());
}

std::string ErrorReportText(const std::string& message)
{
    // Compares character codes: letters, digits and UTF-8 bytes lie above '.', so "Stream read
    // error" gains a full stop, while a text ending in '.', ')' or '"' stays as it is. The cast
    // keeps bytes from 0x80 up from counting as negative where char is signed.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + ".";
    return message;
}

std::string ErrorBoxText(const std::exception& error)
{
    std::string text = ErrorReportText(ErrorMessage(error));
    // A full disk gives two lines, "Stream write error." and "No space left on device.", each
    // closed by its own full stop.
    if (const std::string reason = SystemReason(error); !reason.empty())
        text.append(1, '\n').append(ErrorReportText(reason));
    return text;
}

std::string ComplaintText(const std::exception& error, PathQuote quote)
{
    std::string text = ErrorReportText(ErrorMessage(error, quote));
    const auto* platform = dynamic_cast<const PlatformError*>(&error);
    // The sentence for this kind speaks of another process, so the real cause is added here.
    if (platform != nullptr && platform->kind() == PlatformError::Kind::OutputIsInput)
        return text + " (the output is the input)";
    if (const std::string reason = SystemReason(error); !reason.empty())
        text += " (" + reason + ")";
    return text;
}

std::string InputMissingComplaint(int reason)
{
    std::string text = MessageText(Message::InputMissing);
    // ENOENT would only say again that the input is missing; another reason, such as EACCES, tells
    // the user something new.
    if (reason != 0 && reason != ENOENT)
        text += std::string(" (") + std::strerror(reason) + ")";
    return text;
}

bool AboutOutput(const std::exception& error)
{
    const auto* platform = dynamic_cast<const PlatformError*>(&error);
    return platform != nullptr && platform->concern() == Concern::Output;
}

}  // namespace tavrel

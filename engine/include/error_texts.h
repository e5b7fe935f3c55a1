#pragma once

#include "platform_error.h"

#include <exception>
#include <string>

namespace tavrel {

// These word the errors a command ends with (PlatformError, NotATokenText, a lack of memory, any
// other exception by its what()), here and nowhere else: the window's exact texts, and the command
// line's, which add the reason those leave out.

inline constexpr const char* kOutOfMemory = "Out of memory";

// Returns a path with the quotes a message shows around it; none stands for the window's double
// quotes, "/abs/out".
using PathQuote = std::string (*)(const std::string& path);

// Returns the error's message, as the window has it: "Stream write error", "Cannot create file
// "/abs/out". Permission denied", "Cannot decode "/abs/in". Line 3 does not end with CR LF"; a
// path in it quoted by `quote` where one is given.
std::string ErrorMessage(const std::exception& error, PathQuote quote = nullptr);

// Returns what is wrong with a token text, and where: "Line 3 does not end with CR LF".
std::string RefusalText(const NotATokenText& refusal);

// Returns the system's reason for the error where its message does not tell it ("No space left
// on device" for a "Stream write error"); "" where there is none or the message tells it.
std::string SystemReason(const std::exception& error);

// Returns what the error report shows for a message: a full stop is added when the last
// character sorts after "." (so "Out of memory" becomes "Out of memory.").
std::string ErrorReportText(const std::string& message);

// Returns the text of the window's error box for an error: the report's text, whole, then the
// system's reason where the text does not tell it, on a second line: "Stream write error." and
// "No space left on device.".
std::string ErrorBoxText(const std::exception& error);

// Returns an error as the command line words it: the report's text, then what it leaves out in
// brackets, "Stream write error. (No space left on device)", or for an output that is the input
// what the window's sharing text can't say, "(the output is the input)"; a path in it quoted by
// `quote` where one is given.
std::string ComplaintText(const std::exception& error, PathQuote quote = nullptr);

// Returns "Input file does not exist!" as the command line words it: with the reason finding the
// input failed in brackets, "(Is a directory)", but where that is only that nothing is there.
std::string InputMissingComplaint(int reason);

// Says whether an error is about the command's output rather than its input.
bool AboutOutput(const std::exception& error);

}  // namespace tavrel

// The errors' words come from their facts in one place: what the window's error box shows, and
// what the command line prints after "tavrel-cli: FILE: ".
#include "error_texts.h"
#include "platform_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <ostream>
#include <new>
#include <stdexcept>

namespace tavrel {
namespace {

// Checks how errors are put into words, as a table run by one parameterized test. Each row throws
// one error, and the test catches it as a `std::exception`, then compares the two texts built from
// it and whether it counts as being about the output. The expected texts are written out in full,
// so a change of wording has to be made here as well. A last, separate test covers the complaint
// about a missing input, which is worded from an errno value alone.
struct Worded {
    const char* name;
    // Throws the error rather than storing it, so rows with unrelated exception types fit one
    // table and each error keeps its own type up to the catch.
    std::function<void()> fail;
    std::string box;        // holds the window's error box text
    std::string complaint;  // holds the command line's
    // Stays last with a default, so that rows about the input can leave it out.
    bool aboutOutput = false;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// `Worded`; a failing row is then printed by its name.
void PrintTo(const Worded& w, std::ostream* out)
{
    *out << w.name;
}

// The two texts differ so that the rows show which one is printed: the messages below carry the
// second, the full path.
const ErrorFile kIn{"in.bin", "/home/u/in.bin"};
const ErrorFile kOut{"out.txt", "/home/u/out.txt"};
// Must be defined above `kWorded`, whose rows join it into their texts while the file's constants
// are initialized in order. It ends with its own full stop, and no second one is expected after
// it.
const std::string kBusy = "The process cannot access the file because it is being used by another process.";

using Kind = PlatformError::Kind;

// An errno value becomes the reason in the text, except that EWOULDBLOCK on opening gives `kBusy`.
// For stream errors the box puts the reason on a new line and the command line puts it in
// brackets: ENOSPC gives "Stream write error.\nNo space left on device." and "Stream write error.
// (No space left on device)".
const std::vector<Worded> kWorded = {
    {"CannotOpen", [] { throw PlatformError(Kind::CannotOpen, Concern::Input, EACCES, kIn); },
     "Cannot open file \"/home/u/in.bin\". Permission denied.",
     "Cannot open file \"/home/u/in.bin\". Permission denied."},
    {"InputLocked", [] { throw PlatformError(Kind::CannotOpen, Concern::Input, EWOULDBLOCK, kIn); },
     "Cannot open file \"/home/u/in.bin\". " + kBusy, "Cannot open file \"/home/u/in.bin\". " + kBusy},
    {"CannotCreate", [] { throw PlatformError(Kind::CannotCreate, Concern::Output, ENOENT, kOut); },
     "Cannot create file \"/home/u/out.txt\". No such file or directory.",
     "Cannot create file \"/home/u/out.txt\". No such file or directory.", true},
    {"OutputNotRegular", [] { throw PlatformError(Kind::NotARegularFile, Concern::Output, 0, kOut); },
     "Cannot create file \"/home/u/out.txt\". Not a regular file.",
     "Cannot create file \"/home/u/out.txt\". Not a regular file.", true},
    {"InputNotRegular", [] { throw PlatformError(Kind::NotARegularFile, Concern::Input, 0, kIn); },
     "Cannot open file \"/home/u/in.bin\". Not a regular file.",
     "Cannot open file \"/home/u/in.bin\". Not a regular file."},
    // The window keeps the sharing text it has always shown; the command line says what it means.
    {"OutputIsInput", [] { throw PlatformError(Kind::OutputIsInput, Concern::Output, 0, kOut); },
     "Cannot create file \"/home/u/out.txt\". " + kBusy,
     "Cannot create file \"/home/u/out.txt\". " + kBusy + " (the output is the input)", true},
    // Too large is one text, for a file as for standard input.
    {"TooLarge", [] { throw PlatformError(Kind::TooLarge, Concern::Input, EFBIG, kIn); },
     "Cannot open file \"/home/u/in.bin\". File too large.", "Cannot open file \"/home/u/in.bin\". File too large."},
    {"StandardInputTooLarge",
     [] { throw PlatformError(Kind::TooLarge, Concern::Input, EFBIG, {"-", "/dev/stdin"}); },
     "Cannot open file \"/dev/stdin\". File too large.", "Cannot open file \"/dev/stdin\". File too large."},
    {"WriteWithReason", [] { throw PlatformError(Kind::Write, Concern::Output, ENOSPC); },
     "Stream write error.\nNo space left on device.", "Stream write error. (No space left on device)", true},
    {"WriteWithoutReason", [] { throw PlatformError(Kind::Write, Concern::Output); }, "Stream write error.",
     "Stream write error.", true},
    {"ReadWithReason", [] { throw PlatformError(Kind::Read, Concern::Input, EIO); },
     "Stream read error.\nInput/output error.", "Stream read error. (Input/output error)"},
    {"InputChanged", [] { throw PlatformError(Kind::Read, Concern::Input); }, "Stream read error.",
     "Stream read error."},
    {"OutOfMemory", [] { throw PlatformError(Kind::OutOfMemory, Concern::Input, ENOMEM); }, "Out of memory.",
     "Out of memory."},
    {"BadAlloc", [] { throw std::bad_alloc(); }, "Out of memory.", "Out of memory."},
    {"NotATokenText",
     [] {
         // The error is built from a line number and a fault, and the file is added afterwards.
         // Without `SetInput`, as in the next row, the text says "standard input" instead of a
         // path.
         NotATokenText refusal(7, TokenFault::NotAToken);
         refusal.SetInput(kIn);
         throw refusal;
     },
     "Cannot decode \"/home/u/in.bin\". Line 7 is not a token (\"a\", \"b\", \"2a\" to \"8a\" or \"2b\" to \"8b\")",
     "Cannot decode \"/home/u/in.bin\". Line 7 is not a token (\"a\", \"b\", \"2a\" to \"8a\" or \"2b\" to \"8b\")"},
    {"NotATokenTextOnStandardInput", [] { throw NotATokenText(91, TokenFault::EndsInsideGroup); },
     "Cannot decode standard input. Line 91 ends the text inside a group.",
     "Cannot decode standard input. Line 91 ends the text inside a group."},
    {"AnyOther", [] { throw std::runtime_error("Disk full!"); }, "Disk full!", "Disk full!"},
};

class ErrorTexts : public ::testing::TestWithParam<Worded> {};

TEST_P(ErrorTexts, WordTheFacts)
{
    const Worded& w = GetParam();
    try {
        w.fail();
        // Without this, a row whose `fail` returned normally would pass with nothing compared.
        FAIL() << "nothing was thrown";
    } catch (const std::exception& error) {
        // Caught by reference, the error keeps its dynamic type, which these functions need to
        // tell a `PlatformError` from a `NotATokenText` or a `std::bad_alloc`.
        EXPECT_EQ(ErrorBoxText(error), w.box);
        EXPECT_EQ(ComplaintText(error), w.complaint);
        EXPECT_EQ(AboutOutput(error), w.aboutOutput);
    }
}

// The row's name becomes part of the test's name, so it must be unique in the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Errors, ErrorTexts, ::testing::ValuesIn(kWorded),
                         [](const ::testing::TestParamInfo<Worded>& w) { return std::string(w.param.name); });

// A missing input is named alone but where something else than nothing is in its way.
TEST(InputMissingComplaint, GivesTheReasonButForNothingThere)
{
    // ENOENT would only repeat that the file does not exist, so no reason follows; the other two
    // values add theirs in brackets.
    EXPECT_EQ(InputMissingComplaint(ENOENT), "Input file does not exist!");
    EXPECT_EQ(InputMissingComplaint(EISDIR), "Input file does not exist! (Is a directory)");
    EXPECT_EQ(InputMissingComplaint(EACCES), "Input file does not exist! (Permission denied)");
}

}  // namespace
}  // namespace tavrel

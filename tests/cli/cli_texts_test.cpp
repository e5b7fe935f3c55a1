// The texts tavrel-cli prints names in, on every byte that must be escaped and on its neighbours
// that must not: each byte 0x00 to 0x20, DEL, the C1 controls U+0080 to U+009F, the characters
// around them, and invalid UTF-8 of each length. A script checks them against Python's JSON
// reader and a shell's own reading of the quoted text.
#include "json_text.h"
#include "sandbox.h"
#include "terminal_name.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace tavrel::cli {
namespace {

std::string Hex(const std::string& bytes)
{
    std::string hex;
    for (const char c : bytes) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
        hex += digits;
    }
    return hex;
}

// Returns each case's bytes, within a name: "a", the bytes, "b".
std::vector<std::string> Cases()
{
    std::vector<std::string> bytes;
    for (int c = 0x00; c <= 0x21; ++c)
        bytes.emplace_back(1, static_cast<char>(c));
    for (const char* c : {"~", "\x7f", "\"", "\\", "'", "$", "`"})
        bytes.emplace_back(c);
    // U+007F to U+00A0 as UTF-8: DEL, the C1 controls, then the first character after them.
    for (int c = 0x80; c <= 0xA0; ++c)
        bytes.push_back(std::string("\xC2") + static_cast<char>(c));
    const std::vector<std::string> more = {
        // Valid characters of each length, some with bytes of the C1 range inside.
        "\xC3\xA9", "\xC3\xBF", "\xE2\x82\xAC", "\xE2\x80\x9B", "\xEF\xBF\xBD", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF",
        // Stray continuation bytes, C1's among them.
        "\x80", "\x9B", "\x9F", "\xBF",
        // Sequences cut short, of each length.
        "\xC2", "\xDF", "\xE0\xA0", "\xE2\x82", "\xF0\x9F", "\xF0\x9F\x98", "\xF4\x8F\xBF",
        // Overlong forms, surrogates and what lies past U+10FFFF.
        "\xC0\x80", "\xC1\xBF", "\xE0\x80\x80", "\xE0\x9F\xBF", "\xF0\x80\x80\x80", "\xF0\x8F\xBF\xBF", "\xED\xA0\x80",
        "\xED\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80",
        // Bytes that never begin a character.
        "\xF8", "\xFE", "\xFF",
        // A quote and a backslash in a name that is quoted.
        "'\x1b\\",
    };
    bytes.insert(bytes.end(), more.begin(), more.end());
    std::vector<std::string> cases;
    for (const std::string& b : bytes)
        cases.push_back("a" + b + "b");
    // A sequence cut short by the end of the name, and a name of a control alone.
    cases.emplace_back("a\xE2\x82");
    cases.emplace_back("\x1b");
    return cases;
}

TEST(CliTexts, EveryEscapeAsPythonAndAShellReadIt)
{
    test::Sandbox box;
    const std::string file = box / "cases.txt";
    {
        std::ofstream out(file);
        for (const std::string& name : Cases())
            out << Hex(name) << '\t' << Hex(JsonString(name)) << '\t' << Hex(TerminalName(name)) << '\n';
    }
    const std::string command = "python3 " TAVREL_CHECK_TEXTS " " + file + " 2>&1";
    std::FILE* check = ::popen(command.c_str(), "r");
    ASSERT_NE(check, nullptr);
    std::string faults;
    std::array<char, 4096> block{};
    for (std::size_t n; (n = std::fread(block.data(), 1, block.size(), check)) > 0;)
        faults.append(block.data(), n);
    EXPECT_EQ(::pclose(check), 0) << faults;
    EXPECT_EQ(faults, "");
}

// A path in a message is quoted as the file name before it: in double quotes where it is
// harmless, as a shell reads it back where it is not.
TEST(CliTexts, MessagePathsAreQuotedAsNames)
{
    EXPECT_EQ(MessagePath("/a/b c"), "\"/a/b c\"");
    EXPECT_EQ(MessagePath("/a/\x1b[31mred"), "$'/a/\\x1b[31mred'");
    EXPECT_EQ(MessagePath("/a/\xC2\x9B" "1m"), "$'/a/\\xc2\\x9b1m'");
    EXPECT_EQ(MessagePath("/a/caf\xC3\xA9"), "\"/a/caf\xC3\xA9\"");
}

}  // namespace
}  // namespace tavrel::cli

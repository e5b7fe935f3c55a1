#include "terminal_name.h"

#include "utf8.h"

#include <cstdint>
#include <cstdio>

namespace tavrel::cli {

namespace {

// Returns how many bytes at the start of `s` a terminal must not be sent as they are: a control
// character (C0, DEL or C1) or a byte that is not part of valid UTF-8; 0 when the first
// character is harmless.
std::size_t UnsafeBytes(std::string_view s)
{
    const std::size_t length = Utf8SequenceLength(s);
    if (length == 0)
        return 1;
    const auto lead = static_cast<std::uint8_t>(s[0]);
    if (lead < 0x20 || lead == 0x7f || IsC1Control(s, length))
        return length;
    return 0;
}

bool Unsafe(std::string_view name)
{
    for (std::size_t i = 0; i < name.size();) {
        if (UnsafeBytes(name.substr(i)) > 0)
            return true;
        i += Utf8SequenceLength(name.substr(i));
    }
    return false;
}

}  // namespace

std::string TerminalName(const std::string& name)
{
    if (!Unsafe(name))
        return name;
    const std::string_view bytes(name);
    std::string quoted = "$'";
    for (std::size_t i = 0; i < bytes.size();) {
        const char c = bytes[i];
        const std::size_t unsafe = UnsafeBytes(bytes.substr(i));
        if (c == '\n' || c == '\t' || c == '\r') {
            quoted += c == '\n' ? "\\n" : c == '\t' ? "\\t" : "\\r";
            ++i;
        } else if (unsafe > 0) {
            for (const char byte : bytes.substr(i, unsafe)) {
                char escaped[5];
                const auto code = static_cast<unsigned>(static_cast<std::uint8_t>(byte));
                std::snprintf(escaped, sizeof escaped, "\\x%02x", code);
                quoted += escaped;
            }
            i += unsafe;
        } else if (c == '\\' || c == '\'') {
            quoted += '\\';
            quoted += c;
            ++i;
        } else {
            const std::size_t length = Utf8SequenceLength(bytes.substr(i));
            quoted += bytes.substr(i, length);
            i += length;
        }
    }
    return quoted + "'";
}

std::string MessagePath(const std::string& path)
{
    const std::string name = TerminalName(path);
    return name == path ? '"' + path + '"' : name;
}

}  // namespace tavrel::cli

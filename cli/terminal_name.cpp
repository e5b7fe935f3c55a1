#include "terminal_name.h"

#include <algorithm>
#include <cstdio>

namespace tavrel::cli {

namespace {

bool Control(unsigned char c)
{
    return c < 0x20 || c == 0x7f;
}

}  // namespace

std::string TerminalName(const std::string& name)
{
    if (std::none_of(name.begin(), name.end(), [](char c) { return Control(static_cast<unsigned char>(c)); }))
        return name;
    std::string quoted = "$'";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\n':
            quoted += "\\n";
            break;
        case '\t':
            quoted += "\\t";
            break;
        case '\r':
            quoted += "\\r";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        case '\'':
            quoted += "\\'";
            break;
        default:
            if (Control(byte)) {
                char escaped[5];
                std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
                quoted += escaped;
            } else {
                quoted += c;
            }
        }
    }
    return quoted + "'";
}

}  // namespace tavrel::cli

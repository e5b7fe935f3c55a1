/*
 * Builds the JSON string one UTF-8 sequence at a time, so a character of several bytes is copied
 * whole and a bad byte costs only itself.
 */
#include "json_text.h"

#include "utf8.h"

#include <cstdint>
#include <cstdio>

namespace tavrel::cli {

std::string JsonString(std::string_view bytes)
{
    std::string json = "\"";
    for (std::size_t i = 0; i < bytes.size();) {
        const char c = bytes[i];
        const std::size_t length = Utf8SequenceLength(bytes.substr(i));
        if (length == 0) {
            json += "\\ufffd";
            ++i;
            continue;
        }
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (c == '\n') {
            json += "\\n";
        } else if (c == '\t') {
            json += "\\t";
        } else if (static_cast<std::uint8_t>(c) < 0x20 || c == 0x7F || IsC1Control(bytes.substr(i), length)) {
            // A C1 control is two bytes, 0xC2 and the control's own.
            const auto code = static_cast<unsigned>(static_cast<std::uint8_t>(bytes[i + length - 1]));
            char escaped[7];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", code);
            json += escaped;
        } else {
            json.append(bytes.substr(i, length));
        }
        i += length;
    }
    return json + "\"";
}

}  // namespace tavrel::cli

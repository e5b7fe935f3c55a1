/*
 * Converts between QString's UTF-16 and UTF-8 byte strings, keeping bytes that are not valid
 * UTF-8. WindowText decodes one sequence at a time and maps a byte it can't decode to a lone low
 * surrogate, which EngineText turns back into that byte. The two don't clash because DecodeUtf8
 * refuses encoded surrogates, so valid text never yields a lone one.
 */
#include "platform/engine_text.h"

namespace tavrel {

namespace {

// Byte 0xE9 becomes U+DCE9, and taking 0xDC00 away gives 0xE9 again.
constexpr char16_t kEscapedBytes = 0xDC00;  // plus a byte of 0x80 or more
constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& bytes, char32_t code)
{
    const auto put = [&bytes](char32_t value) { bytes += static_cast<char>(value); };
    if (code < 0x80) {
        put(code);
    } else if (code < 0x800) {
        // U+00E9 comes out as 0xC3 0xA9: the upper bits go in the lead byte, the lower six in the
        // next.
        put(0xC0 | (code >> 6));
        put(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        put(0xE0 | (code >> 12));
        put(0x80 | ((code >> 6) & 0x3F));
        put(0x80 | (code & 0x3F));
    } else {
        put(0xF0 | (code >> 18));
        put(0x80 | ((code >> 12) & 0x3F));
        put(0x80 | ((code >> 6) & 0x3F));
        put(0x80 | (code & 0x3F));
    }
}

// Returns the code point of the valid UTF-8 sequence at `at`, and its length; a length of 0
// when there is none there.
std::pair<char32_t, std::size_t> DecodeUtf8(const std::string& bytes, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(bytes[at]);
    std::size_t length = 0;
    char32_t code = 0;
    // The smallest code point that needs this length; anything below it is an overlong form.
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1Fu, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0Fu, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07u, least = 0x10000;
    } else {
        return {0, 0};
    }
    // The caller keeps `at` below the size, so this subtraction can't wrap, and a sequence cut off
    // by the end is refused.
    if (bytes.size() - at < length)
        return {0, 0};
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(bytes[at + i]);
        if ((next & 0xC0) != 0x80)
            return {0, 0};
        code = (code << 6) | (next & 0x3Fu);
    }
    // 0xE0 0x80 0xAF decodes to 0x2F, below 0x800, and is refused; accepting it would turn three
    // bytes into one on the way back.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return {0, 0};
    return {code, length};
}

}  // namespace

std::string EngineText(const QString& text)
{
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        // Pairs are tested before escaped bytes: U+10080 is 0xD800 0xDC80, whose second half alone
        // would pass for the byte 0x80.
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            AppendUtf8(bytes, QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
            ++i;
        } else if (unit >= kEscapedBytes + 0x80 && unit <= kEscapedBytes + 0xFF) {
            bytes += static_cast<char>(unit - kEscapedBytes);
        } else {
            // Any other lone surrogate has no UTF-8 form and becomes U+FFFD.
            AppendUtf8(bytes, QChar::isSurrogate(unit) ? kReplacement : unit);
        }
    }
    return bytes;
}

QString WindowText(const std::string& text)
{
    QString shown;
    shown.reserve(static_cast<qsizetype>(text.size()));
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            shown += QChar(byte);
            ++at;
            continue;
        }
        const auto [code, length] = DecodeUtf8(text, at);
        // Only one byte is escaped, so decoding resumes at the next, which may begin a valid
        // sequence.
        if (length == 0) {
            shown += QChar(static_cast<char16_t>(kEscapedBytes + byte));
            ++at;
            continue;
        }
        if (QChar::requiresSurrogates(code)) {
            shown += QChar(QChar::highSurrogate(code));
            shown += QChar(QChar::lowSurrogate(code));
        } else {
            shown += QChar(static_cast<char16_t>(code));
        }
        at += length;
    }
    return shown;
}

}  // namespace tavrel

/*
 * Escapes a UTF-8 text in one pass: runs of bytes kept as they are get appended whole, and only
 * the characters that need it become escapes.
 */
#include "ControlEscape.h"

#include "AnsiText.h"

namespace qelm {

namespace {

constexpr char Hex[] = "0123456789ABCDEF";

void AppendHexEscape(std::string& out, char prefix, unsigned value, int digits) {
    out += '\\';
    out += prefix;
    // Digits are written highest first: 0x1B with two digits gives "1B".
    for (int d = digits - 1; d >= 0; --d) out += Hex[(value >> (4 * d)) & 15];
}

}  // namespace

void AppendControlsEscaped(std::string& out, std::string_view utf8) {
    std::size_t plain = 0;  // start of the run not yet appended
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            ++i;
            continue;
        }
        std::size_t next = i;
        // Only bytes from 0x80 up are decoded. On a failed decode `next` stays at `i`.
        const auto cp = c >= 0x80 ? NextCodePoint(utf8, next) : std::nullopt;
        if (cp && *cp > 0x9F) {  // a printable character beyond ASCII
            i = next;
            continue;
        }
        out.append(utf8, plain, i - plain);
        if (cp) {
            AppendHexEscape(out, 'u', *cp, 4);
            i = next;
        } else {
            switch (c) {
                case '\\': out += "\\\\"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                // A byte of no well-formed sequence, such as 0xFF, becomes \xFF. Only that byte is
                // consumed, and the scan resumes at the next one.
                default: AppendHexEscape(out, 'x', c, 2);
            }
            ++i;
        }
        plain = i;
    }
    out.append(utf8, plain, utf8.size() - plain);
}

std::string ControlsEscaped(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    AppendControlsEscaped(out, utf8);
    return out;
}

}  // namespace qelm

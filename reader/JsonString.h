#pragma once
// Text inside a JSON string (RFC 8259): the quote, the backslash and the
// control characters are escaped (\n, \r, \t by name, the others as
// \u00XX), everything else is kept. The one escaper of every JSON output:
// the export report, the json export, qelmdump's check and show.
#include <string>
#include <string_view>

namespace qelm {

// Whether the ASCII byte `c` is escaped inside a JSON string.
constexpr bool JsonEscaped(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

// Room enough for one escape.
inline constexpr std::size_t JsonEscapeRoom = 6;

// Writes the escape of the ASCII byte `c` (one that JsonEscaped) at `o`;
// returns the end of what was written.
constexpr char* PutJsonEscape(char* o, unsigned char c) {
    constexpr char Hex[] = "0123456789abcdef";
    *o++ = '\\';
    switch (c) {
        case '"': *o++ = '"'; break;
        case '\\': *o++ = '\\'; break;
        case '\n': *o++ = 'n'; break;
        case '\r': *o++ = 'r'; break;
        case '\t': *o++ = 't'; break;
        default:
            *o++ = 'u';
            *o++ = '0';
            *o++ = '0';
            *o++ = Hex[c >> 4];
            *o++ = Hex[c & 15];
    }
    return o;
}

// Appends UTF-8 `text` to `out` as a JSON string, quotes included; a byte of
// no well-formed UTF-8 sequence becomes U+FFFD.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace qelm

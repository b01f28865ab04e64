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

// How a control character is written: by its short name where JSON has one
// (\n, \r, \t) and otherwise as \u00xx in lowercase hexadecimal (the
// exports, show), or every one as \u00XX in uppercase hexadecimal (check's
// report, read by tools that look for those numbers).
enum class JsonControls { Named, Numbered };

// Writes the escape of the ASCII byte `c` (one that JsonEscaped) at `o`;
// returns the end of what was written.
constexpr char* PutJsonEscape(char* o, unsigned char c, JsonControls controls = JsonControls::Named) {
    constexpr char Lower[] = "0123456789abcdef";
    constexpr char Upper[] = "0123456789ABCDEF";
    *o++ = '\\';
    if (c == '"' || c == '\\') {
        *o++ = static_cast<char>(c);
        return o;
    }
    if (controls == JsonControls::Named && (c == '\n' || c == '\r' || c == '\t')) {
        *o++ = c == '\n' ? 'n' : c == '\r' ? 'r' : 't';
        return o;
    }
    const char* hex = controls == JsonControls::Named ? Lower : Upper;
    *o++ = 'u';
    *o++ = '0';
    *o++ = '0';
    *o++ = hex[c >> 4];
    *o++ = hex[c & 15];
    return o;
}

// Appends UTF-8 `text` to `out` as a JSON string, quotes included; a byte of
// no well-formed UTF-8 sequence becomes U+FFFD.
void AppendJsonString(std::string& out, std::string_view text, JsonControls controls = JsonControls::Named);

}  // namespace qelm

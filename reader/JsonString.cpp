#include "JsonString.h"

namespace qelm {

namespace {

// Length of the well-formed UTF-8 sequence at `p` (of `n` bytes left), or 0.
std::size_t SequenceLength(const unsigned char* p, std::size_t n) {
    const unsigned char b = p[0];
    std::size_t len;
    char32_t min;
    if (b >= 0xC2 && b <= 0xDF) len = 2, min = 0x80;
    else if (b >= 0xE0 && b <= 0xEF) len = 3, min = 0x800;
    else if (b >= 0xF0 && b <= 0xF4) len = 4, min = 0x10000;
    else return 0;
    if (len > n) return 0;
    char32_t cp = b & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
        if ((p[k] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[k] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t plain = 0;  // start of the run not yet appended
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80 && !JsonEscaped(c)) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            if (const std::size_t len = SequenceLength(p + i, n - i)) {
                i += len;
                continue;
            }
        }
        out.append(text.data() + plain, i - plain);
        if (c < 0x80) {
            char escape[JsonEscapeRoom];
            out.append(escape, PutJsonEscape(escape, c));
        } else {
            out += "\xEF\xBF\xBD";  // a byte of no well-formed sequence: U+FFFD
        }
        plain = ++i;
    }
    out.append(text.data() + plain, n - plain);
    out += '"';
}

}  // namespace qelm

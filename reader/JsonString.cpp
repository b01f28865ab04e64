#include "JsonString.h"

#include "AnsiText.h"

namespace qelm {

void AppendJsonString(std::string& out, std::string_view text, JsonControls controls) {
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
        if (c >= 0x80 && NextCodePoint(text, i)) continue;  // a well-formed sequence, kept
        out.append(text.data() + plain, i - plain);
        if (c < 0x80) {
            char escape[JsonEscapeRoom];
            out.append(escape, PutJsonEscape(escape, c, controls));
        } else {
            out += "\xEF\xBF\xBD";  // a byte of no well-formed sequence: U+FFFD
        }
        plain = ++i;
    }
    out.append(text.data() + plain, n - plain);
    out += '"';
}

}  // namespace qelm

#include "TextCollation.h"

#include <algorithm>
#include <string>
#include <vector>

#include "AnsiText.h"

namespace qelm {

TextCollation TextCollation::ByteOrder() {
    TextCollation c;
    // Byte 0 never reaches a display text (zeros are left out); every other
    // byte is a weight of its own.
    for (int b = 1; b < 256; ++b) {
        c.Primary[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(b);
        c.Case[static_cast<std::size_t>(b)] = 1;
    }
    return c;
}

TextCollation TextCollation::Derive(const std::function<int(std::string_view, std::string_view)>& compare) {
    TextCollation c;
    std::vector<std::string> chars;
    for (int b = 1; b < 256; ++b) {
        std::string s(1, static_cast<char>(b));
        if (compare(s, std::string_view()) != 0) chars.push_back(std::move(s));
    }
    std::stable_sort(chars.begin(), chars.end(), [&](const std::string& x, const std::string& y) { return compare(x, y) < 0; });
    // Two neighbours x before y share a primary weight when "xb" orders
    // after "ya": the second letters then decide, so the first ones differ
    // by less than a letter does (by case, or not at all).
    std::uint8_t primary = 0, caseWeight = 0;
    for (std::size_t k = 0; k < chars.size(); ++k) {
        const std::string& cur = chars[k];
        if (k == 0 || compare(chars[k - 1] + "b", cur + "a") <= 0) {
            ++primary;
            caseWeight = 1;
        } else if (compare(chars[k - 1], cur) != 0) {
            ++caseWeight;
        }
        const auto byte = static_cast<std::uint8_t>(cur[0]);
        c.Primary[byte] = primary;
        c.Case[byte] = caseWeight;
    }
    return c;
}

int TextCollation::Compare(std::string_view a, std::string_view b) const {
    const auto weight = [](const std::array<std::uint8_t, 256>& w, char ch) { return w[static_cast<std::uint8_t>(ch)]; };
    std::size_t i = 0, j = 0;
    for (;;) {
        while (i < a.size() && weight(Primary, a[i]) == 0) ++i;
        while (j < b.size() && weight(Primary, b[j]) == 0) ++j;
        if (i == a.size() || j == b.size()) {
            if (i != a.size()) return 1;
            if (j != b.size()) return -1;
            break;
        }
        const int d = weight(Primary, a[i]) - weight(Primary, b[j]);
        if (d != 0) return d;
        ++i;
        ++j;
    }
    // The same letters: case decides, the first difference from the start.
    i = j = 0;
    for (;;) {
        while (i < a.size() && weight(Primary, a[i]) == 0) ++i;
        while (j < b.size() && weight(Primary, b[j]) == 0) ++j;
        if (i == a.size() || j == b.size()) return 0;
        const int d = weight(Case, a[i]) - weight(Case, b[j]);
        if (d != 0) return d;
        ++i;
        ++j;
    }
}

TextCollation::Weight TextCollation::WeightAt(std::string_view text, std::size_t& i) const {
    const std::size_t at = i;
    char32_t cp = 0xFFFD;
    if (const std::optional<char32_t> next = NextCodePoint(text, i)) cp = *next;
    else i = at + 1;
    if (cp <= 0xFFFF) {
        const char byte = AnsiCharFromUnicode(static_cast<char16_t>(cp));
        if (byte != '?' || cp == U'?') {
            const auto b = static_cast<std::uint8_t>(byte);
            return {Primary[b], Case[b]};
        }
    }
    return {0x100 + static_cast<std::uint32_t>(cp), 1};
}

int TextCollation::CompareUtf8(std::string_view a, std::string_view b) const {
    // As Compare: the primary weights first, then the case weights.
    for (const bool primary : {true, false}) {
        std::size_t i = 0, j = 0;
        for (;;) {
            Weight x{0, 0}, y{0, 0};
            while (i < a.size() && (x = WeightAt(a, i)).Primary == 0) {}
            while (j < b.size() && (y = WeightAt(b, j)).Primary == 0) {}
            const bool endA = x.Primary == 0, endB = y.Primary == 0;
            if (endA || endB) {
                if (!primary || endA == endB) break;
                return endA ? -1 : 1;
            }
            const std::int64_t d = primary ? std::int64_t{x.Primary} - y.Primary : std::int64_t{x.Case} - y.Case;
            if (d != 0) return d < 0 ? -1 : 1;
        }
    }
    return 0;
}

}  // namespace qelm

#include "SheetName.h"

#include <algorithm>
#include <stdexcept>

namespace qelm {

namespace {

constexpr std::size_t MaxNameChars = 31;
constexpr std::u16string_view Forbidden = u":\\/?*[]";

// Case folding for comparing names: Latin and Cyrillic letters, which is
// what the names of this program's tables are made of.
char16_t Fold(char16_t c) {
    if (c >= u'A' && c <= u'Z') return c + 32;
    if (c >= 0x0410 && c <= 0x042F) return c + 32;    // А..Я
    if (c >= 0x0400 && c <= 0x040F) return c + 0x50;  // Ѐ..Џ
    return c;
}

bool SameName(std::u16string_view a, std::u16string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char16_t x, char16_t y) { return Fold(x) == Fold(y); });
}

[[noreturn]] void Refuse(std::u16string_view name, const std::string& reason) {
    throw std::runtime_error("Cannot name the worksheet \"" + Utf16ToUtf8(name) + "\": " + reason);
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

void CheckSheetName(std::u16string_view name, const std::vector<std::u16string_view>& others) {
    if (name.empty()) Refuse(name, "a worksheet name cannot be empty.");
    if (name.size() > MaxNameChars)
        Refuse(name, "the name has " + std::to_string(name.size()) +
                         " characters, and a worksheet name has at most 31.");
    const auto bad = name.find_first_of(Forbidden);
    if (bad != std::u16string_view::npos)
        Refuse(name, "a worksheet name cannot contain \"" + Utf16ToUtf8(name.substr(bad, 1)) +
                         "\" (nor any of : \\ / ? * [ ]).");
    if (name.front() == u'\'' || name.back() == u'\'')
        Refuse(name, "a worksheet name cannot begin or end with an apostrophe.");
    for (std::u16string_view other : others)
        if (SameName(name, other))
            Refuse(name, "another worksheet of the workbook is named \"" + Utf16ToUtf8(other) + "\".");
}

}  // namespace qelm

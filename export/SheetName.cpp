#include "SheetName.h"

#include <algorithm>
#include <stdexcept>

#include "AnsiText.h"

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

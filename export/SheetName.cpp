/*
 * Checks and builds worksheet names by Excel's rules. CheckSheetName refuses a name with a message
 * naming the first rule it breaks, tested in a fixed order: empty, too long, forbidden character,
 * apostrophe at an end, the reserved name, then a clash with another sheet. LegalSheetName repairs
 * a table name so that it passes every one of those checks except the clash, which is left to the
 * caller. Both compare names through Fold, which folds only ASCII and basic Cyrillic capitals.
 */
#include "SheetName.h"

#include <algorithm>
#include <stdexcept>

#include "AnsiText.h"

namespace qelm {

namespace {

// Counted in UTF-16 code units, so a character outside the BMP uses two of the 31.
constexpr std::size_t MaxNameChars = 31;
constexpr std::u16string_view Forbidden = u":\\/?*[]";
// Excel keeps this name for a sheet of its own (the change history) and
// refuses it for any other, whatever the case.
constexpr std::u16string_view ReservedName = u"History";

// Case folding for comparing names: Latin and Cyrillic letters, which is
// what the names of this program's tables are made of.
char16_t Fold(char16_t c) {
    if (c >= u'A' && c <= u'Z') return c + 32;
    if (c >= 0x0410 && c <= 0x042F) return c + 32;    // А..Я
    // Cyrillic Ѐ..Џ lie 0x50 below their small forms ѐ..џ, unlike А..Я, which lie 32 below.
    if (c >= 0x0400 && c <= 0x040F) return c + 0x50;  // Ѐ..Џ
    return c;
}

bool SameName(std::u16string_view a, std::u16string_view b) {
    // The four-iterator form of std::equal is false on differing lengths, so "Hist" never matches
    // "History".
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
    if (SameName(name, ReservedName)) Refuse(name, "Excel keeps this name for a worksheet of its own.");
    for (std::u16string_view other : others)
        if (SameName(name, other))
            Refuse(name, "another worksheet of the workbook is named \"" + Utf16ToUtf8(other) + "\".");
}

std::u16string LegalSheetName(std::u16string_view base, std::u16string_view suffix) {
    std::u16string name(base);
    for (char16_t& c : name)
        if (Forbidden.find(c) != std::u16string_view::npos || c < 0x20 || c == 0x7F) c = u'_';
    if (name.empty()) name.push_back(u'_');
    // For example, the suffix " (2)" has 4 units and leaves room for 27 units of the base.
    const std::size_t room = suffix.size() < MaxNameChars ? MaxNameChars - suffix.size() : 1;
    if (name.size() > room) {
        name.resize(room);
        // A high surrogate left alone at the cut would make invalid UTF-16, so it goes too.
        if (name.back() >= 0xD800 && name.back() <= 0xDBFF) name.pop_back();
        if (name.empty()) name.push_back(u'_');
    }
    if (name.front() == u'\'') name.front() = u'_';
    if (name.back() == u'\'') name.back() = u'_';
    name += suffix;
    // Checked after the suffix is added, so "History" with an empty suffix becomes "History_".
    if (SameName(name, ReservedName)) name += u'_';
    return name;
}

}  // namespace qelm

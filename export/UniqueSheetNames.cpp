/*
 * Make turns a table name into UTF-16 and tries the suffixes from `part` upward, each fitted by
 * LegalSheetName. It takes the first candidate whose case-folded UTF-8 form is not yet in taken_.
 * names_ keeps every accepted name so CheckSheetName can judge the new one against all earlier
 * ones.
 */
#include "UniqueSheetNames.h"

#include "AnsiText.h"
#include "SafeFileName.h"
#include "SheetName.h"

namespace qelm {

namespace {

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        // The mask keeps the lead byte's payload bits: "é" (C3 A9) gives 0xC3 & 0x1F = 3, then (3
        // << 6) | 0x29 = 0xE9.
        char32_t cp = len == 1 ? b : b & (0x7F >> len);
        for (std::size_t k = 1; k < len && i + k < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += len;
        // Code points past the 16-bit range become a surrogate pair: U+1F600 gives 0xD83D, 0xDE00.
        if (cp >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

}  // namespace

std::string UniqueSheetNames::Make(std::string_view tableName, unsigned part) {
    const std::u16string base = Utf8ToUtf16(tableName);
    for (unsigned n = part;; ++n) {
        const std::u16string suffix = n == 1 ? u"" : Utf8ToUtf16(" (" + std::to_string(n) + ")");
        std::u16string name = LegalSheetName(base, suffix);
        const std::string utf8 = Utf16ToUtf8(name);
        // A name that is already taken, in any case, moves on to the next suffix number.
        if (!taken_.insert(FoldCase(utf8)).second) continue;
        // The shared rules have the last word: a name they refuse is a fault here.
        std::vector<std::u16string_view> others(names_.begin(), names_.end());
        CheckSheetName(name, others);
        names_.push_back(std::move(name));
        return utf8;
    }
}

}  // namespace qelm

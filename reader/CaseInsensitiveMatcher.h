#pragma once
// Finding a text within cell texts without regard to case. Cell texts are
// Windows-1251 bytes; the letters of that code page that have two cases (the
// Latin A-Z, the Cyrillic А-Я with Ё, and the other Cyrillic letters the code
// page carries: Ђ Ѓ Є Ѕ І Ї Ј Љ Њ Ћ Ќ Ў Џ Ґ) are folded to their small form
// through a 256-byte table, every other byte stands for itself.
//
// In Unicode mode (TextMode.h) needle and texts are UTF-8 and are compared
// code point by code point, folded the same way: the letters Windows-1251
// pairs (with the two Cyrillic capitals of their block it lacks, Ѐ and Ѝ)
// and the Latin-1 capitals À to Þ (× aside); every other character stands
// for itself. Each fold keeps a character's UTF-8 length, so a match is as
// long as the needle.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "TextMode.h"

namespace qelm {

// The small form of every Windows-1251 byte: itself unless it is a capital
// letter.
extern const std::array<unsigned char, 256> AnsiFoldTable;

inline unsigned char AnsiFold(unsigned char c) { return AnsiFoldTable[c]; }

class CaseInsensitiveMatcher {
public:
    // `needle` is Windows-1251 text (UTF-8 in Unicode mode). An empty needle
    // matches no text: there is nothing to find.
    explicit CaseInsensitiveMatcher(std::string_view needle, TextMode mode = TextMode::Ansi);

    bool Empty() const { return needle_.empty(); }
    // Whether `text` (in the matcher's mode) holds the needle, case aside.
    bool Matches(std::string_view text) const {
        // Most cells are short: a text shorter than the needle is passed by
        // without a call.
        return !needle_.empty() && text.size() >= needle_.size() && Find(text);
    }

private:
    bool Find(std::string_view text) const;
    // Whether the needle stands at byte `at` of UTF-8 `text`, case aside.
    bool MatchesUtf8At(std::string_view text, std::size_t at) const;

    bool unicode_ = false;
    std::string needle_;  // folded
    // The bytes a match can start with: the needle's first byte in both
    // cases (the same byte twice when it has one form only); in Unicode
    // mode the first bytes of its first character in both cases.
    unsigned char first_ = 0, firstOther_ = 0;
};

}  // namespace qelm

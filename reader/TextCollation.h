#pragma once
// How the viewer orders Windows-1251 texts, as weights per byte, so that the
// reader can order millions of texts without a locale library. A text is
// compared in two levels, the way a locale's collation does:
//   1. the primary weights of its characters (a letter and its capital share
//      one), bytes of weight 0 (control characters, the soft hyphen) left
//      out, a shorter run first;
//   2. only when those are all equal: the case weights, character by
//      character (small letter before capital in most locales).
// The weights are worked out from a comparison of whole texts (the window
// hands in the locale collation its tree of tables uses), by comparing single
// characters and pairs of them; see `Derive`. Expansions and contractions of a
// locale (one character ordered as several) are not kept: such a character
// orders as one of its own.
//
// UTF-8 texts (the grid's Unicode mode) are compared the same way, character
// by character: a character Windows-1251 has weighs as its byte does; one it
// lacks orders after every such character, among them by code point, with a
// case weight of its own.
#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "TextMode.h"

namespace qelm {

struct TextCollation {
    std::array<std::uint8_t, 256> Primary{};  // 0: left out of the comparison
    std::array<std::uint8_t, 256> Case{};     // from 1 within characters of one primary weight

    // Bytes by their value, case and all (the order of a "C" locale over
    // Windows-1251 bytes).
    static TextCollation ByteOrder();
    // The weights that make `Compare` agree with `compare` (negative, 0,
    // positive, over Windows-1251 texts) on single characters and on the
    // ordering of texts that differ in case only after their letters.
    // `compare` must order "a" before "b".
    static TextCollation Derive(const std::function<int(std::string_view, std::string_view)>& compare);

    // Negative, 0 or positive as `a` orders before, with or after `b`.
    int Compare(std::string_view a, std::string_view b) const;

    // The weights of one character of a UTF-8 text: primary (0: left out;
    // below 2^21) and case.
    struct Weight {
        std::uint32_t Primary;
        std::uint8_t Case;
    };
    // The character at `i` of UTF-8 `text`, moving `i` past it (a byte that
    // starts no well-formed character weighs as U+FFFD).
    Weight WeightAt(std::string_view text, std::size_t& i) const;
    // Compare over UTF-8 texts.
    int CompareUtf8(std::string_view a, std::string_view b) const;
    // Compare or CompareUtf8, as the texts of `mode` need.
    int Compare(std::string_view a, std::string_view b, TextMode mode) const {
        return mode == TextMode::Unicode ? CompareUtf8(a, b) : Compare(a, b);
    }
};

}  // namespace qelm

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
#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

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
};

}  // namespace qelm

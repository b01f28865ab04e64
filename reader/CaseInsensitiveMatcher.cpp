#include "CaseInsensitiveMatcher.h"

#include <cstring>
#include <optional>

#include "AnsiText.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qelm {

namespace {

constexpr std::array<unsigned char, 256> MakeFoldTable() {
    std::array<unsigned char, 256> fold{};
    for (int c = 0; c < 256; ++c) fold[c] = static_cast<unsigned char>(c);
    const auto pair = [&](int capital, int small) { fold[capital] = static_cast<unsigned char>(small); };
    for (int c = 'A'; c <= 'Z'; ++c) pair(c, c + 0x20);
    for (int c = 0xC0; c <= 0xDF; ++c) pair(c, c + 0x20);  // А-Я, а-я
    pair(0xA8, 0xB8);  // Ё ё
    pair(0x80, 0x90);  // Ђ ђ
    pair(0x81, 0x83);  // Ѓ ѓ
    pair(0x8A, 0x9A);  // Љ љ
    pair(0x8C, 0x9C);  // Њ њ
    pair(0x8D, 0x9D);  // Ќ ќ
    pair(0x8E, 0x9E);  // Ћ ћ
    pair(0x8F, 0x9F);  // Џ џ
    pair(0xA1, 0xA2);  // Ў ў
    pair(0xA3, 0xBC);  // Ј ј
    pair(0xA5, 0xB4);  // Ґ ґ
    pair(0xAA, 0xBA);  // Є є
    pair(0xAF, 0xBF);  // Ї ї
    pair(0xB2, 0xB3);  // І і
    pair(0xBD, 0xBE);  // Ѕ ѕ
    return fold;
}

// The small form of a code point in Unicode mode (see the header).
char32_t FoldCodePoint(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 0x20;
    if (c < 0xC0) return c;
    if (c <= 0xDE && c != 0xD7) return c + 0x20;  // À-Þ: à-þ
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;  // Ѐ-Џ: ѐ-џ
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;  // А-Я: а-я
    if (c == 0x490) return 0x491;  // Ґ ґ
    return c;
}

// The capital a folded code point comes from (itself when none does).
char32_t CapitalOf(char32_t c) {
    if (c >= U'a' && c <= U'z') return c - 0x20;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;
    if (c == 0x491) return 0x490;
    return c;
}

// The folded form of the character at `i` of UTF-8 `text`, written at `out`
// (as long as the character's own bytes); `i` moves past it. A byte that
// starts no well-formed character stands for itself.
std::size_t FoldNext(std::string_view text, std::size_t& i, char (&out)[4]) {
    const std::size_t at = i;
    const std::optional<char32_t> cp = NextCodePoint(text, i);
    if (!cp) {
        out[0] = text[i++];
        return 1;
    }
    const std::size_t length = i - at;
    const char32_t folded = FoldCodePoint(*cp);
    if (folded == *cp) {
        std::memcpy(out, text.data() + at, length);
        return length;
    }
    // Every folded character is one or two bytes long.
    if (length == 1) {
        out[0] = static_cast<char>(folded);
    } else {
        out[0] = static_cast<char>(0xC0 | (folded >> 6));
        out[1] = static_cast<char>(0x80 | (folded & 0x3F));
    }
    return length;
}

}  // namespace

const std::array<unsigned char, 256> AnsiFoldTable = MakeFoldTable();

CaseInsensitiveMatcher::CaseInsensitiveMatcher(std::string_view needle, TextMode mode)
    : unicode_(mode == TextMode::Unicode) {
    if (unicode_) {
        char folded[4];
        for (std::size_t i = 0; i < needle.size();) needle_.append(folded, FoldNext(needle, i, folded));
        if (needle_.empty()) return;
        // A match starts with the first byte of the needle's first character
        // in either case (a capital may start with another byte: Р is D0 A0,
        // р D1 80).
        first_ = firstOther_ = static_cast<unsigned char>(needle_[0]);
        std::size_t i = 0;
        if (const std::optional<char32_t> cp = NextCodePoint(needle_, i)) {
            std::string capital;
            AppendUtf8(capital, CapitalOf(*cp));
            firstOther_ = static_cast<unsigned char>(capital[0]);
        }
        return;
    }
    needle_.reserve(needle.size());
    for (const char c : needle) needle_ += static_cast<char>(AnsiFold(static_cast<unsigned char>(c)));
    if (needle_.empty()) return;
    first_ = firstOther_ = static_cast<unsigned char>(needle_[0]);
    for (int c = 0; c < 256; ++c)
        if (c != first_ && AnsiFold(static_cast<unsigned char>(c)) == first_) firstOther_ = static_cast<unsigned char>(c);
}

bool CaseInsensitiveMatcher::MatchesUtf8At(std::string_view text, std::size_t at) const {
    const std::size_t n = needle_.size();
    char folded[4];
    std::size_t i = at, j = 0;
    while (j < n && i < text.size()) {
        const std::size_t length = FoldNext(text, i, folded);
        if (length > n - j || std::memcmp(folded, needle_.data() + j, length) != 0) return false;
        j += length;
    }
    return j == n;
}

bool CaseInsensitiveMatcher::Find(std::string_view text) const {
    const std::size_t n = needle_.size();
    const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const last = begin + (text.size() - n);  // the last place a match can start
    const auto* const needle = reinterpret_cast<const unsigned char*>(needle_.data());
    // Whether the needle stands at `at`, whose byte is first_ or firstOther_.
    const auto matchAt = [&](const unsigned char* at) {
        if (unicode_) return MatchesUtf8At(text, static_cast<std::size_t>(at - begin));
        for (std::size_t i = 1; i < n; ++i)
            if (AnsiFold(at[i]) != needle[i]) return false;
        return true;
    };
    const unsigned char* at = begin;
#if defined(__SSE2__)
    // Sixteen bytes at a time: the places where either case of the needle's
    // first byte stands, each then compared in full.
    const __m128i first = _mm_set1_epi8(static_cast<char>(first_));
    const __m128i other = _mm_set1_epi8(static_cast<char>(firstOther_));
    const unsigned char* const end = begin + text.size();
    for (; end - at >= 16 && at <= last; at += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        auto hits = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, first), _mm_cmpeq_epi8(block, other))));
        while (hits != 0) {
            const unsigned i = static_cast<unsigned>(__builtin_ctz(hits));
            if (at + i > last) return false;
            if (matchAt(at + i)) return true;
            hits &= hits - 1;
        }
    }
#endif
    for (; at <= last; ++at)
        if ((*at == first_ || *at == firstOther_) && matchAt(at)) return true;
    return false;
}

}  // namespace qelm

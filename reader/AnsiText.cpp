/*
 * Converts text between the Windows-1251 code page, UTF-8 and UTF-16. HighHalf maps bytes
 * 0x80–0xFF to UTF-16, and a reverse table and a per-byte UTF-8 table are both built from it at
 * compile time. LeadOf holds the strict UTF-8 rules, and NextCodePoint, IsWellFormedUtf8SkipZeros
 * and RepairUtf8 all use it, so they accept and reject the same input. The functions that take and
 * return a char* write into a buffer the caller has sized and return its new end.
 * Utf16ToUtf8Writer carries a pending high surrogate from one Put to the next, so Finish must
 * follow the last Put.
 */
#include "AnsiText.h"

#include <array>
#include <cstring>

namespace qelm {

namespace {

// Windows-1251 bytes 0x80 to 0xFF.
constexpr std::array<char16_t, 128> HighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Reverse table over the first 0x2200 code points, where every character of
// the code page lies; 0 marks a character the code page lacks (U+0000 is
// handled apart).
struct ReverseTable {
    // Indexed by code point and zero-initialised, so every code point never assigned below reads
    // 0, the mark for a character the code page lacks.
    std::array<unsigned char, 0x2200> byteOf{};
    constexpr ReverseTable() {
        // Starts at 1 so that 0 stays the "lacking" mark; AnsiCharFromUnicode maps U+0000 on its
        // own.
        for (unsigned c = 1; c < 0x80; ++c) byteOf[c] = static_cast<unsigned char>(c);
        // Byte 0x80 + i is stored under the code point that HighHalf gives it.
        for (unsigned i = 0; i < HighHalf.size(); ++i) byteOf[HighHalf[i]] = static_cast<unsigned char>(0x80 + i);
    }
};
// A constexpr constructor builds the table during compilation, so no lookup waits on runtime
// initialisation.
constexpr ReverseTable ReverseBytes;

// What a UTF-8 lead byte asks of the bytes after it: how many there are,
// and the range of the first of them, which rules out overlong forms,
// surrogates and code points past U+10FFFF; every further one lies in
// 80-BF. None for a byte that cannot lead a sequence of two bytes or more.
struct Utf8Lead {
    // Need is the count of continuation bytes; Lo and Hi bound only the first of them.
    unsigned Need, Lo, Hi;
};

constexpr std::optional<Utf8Lead> LeadOf(unsigned char b) {
    // C0, C1 and F5–FF return nothing. Narrowing the first continuation byte rejects E0 80–9F
    // (overlong), ED A0–BF (surrogates), F0 80–8F (overlong) and F4 90–BF (past U+10FFFF).
    if (b >= 0xC2 && b <= 0xDF) return Utf8Lead{1, 0x80, 0xBF};
    if (b >= 0xE0 && b <= 0xEF) return Utf8Lead{2, b == 0xE0 ? 0xA0u : 0x80u, b == 0xED ? 0x9Fu : 0xBFu};
    if (b >= 0xF0 && b <= 0xF4) return Utf8Lead{3, b == 0xF0 ? 0x90u : 0x80u, b == 0xF4 ? 0x8Fu : 0xBFu};
    return std::nullopt;
}

}  // namespace

// Strict UTF-8 decoding of one code point at `i`; nothing when malformed.
std::optional<char32_t> NextCodePoint(std::string_view s, std::size_t& i) {
    // Precondition: i < s.size(), because s[i] is read unchecked. When decoding fails, i is left
    // unchanged and the caller must step past the byte.
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    const std::optional<Utf8Lead> lead = LeadOf(b0);
    // Fails when fewer than Need bytes follow the lead. For example, a lone "\xC3" at the end
    // gives s.size() - i = 1, which is not greater than Need = 1.
    if (!lead || lead->Need >= s.size() - i) return std::nullopt;
    // The payload mask is 0x1F, 0x0F or 0x07 for Need 1, 2 or 3. For example, C3 A9 gives (0x03 <<
    // 6) | 0x29 = 0xE9.
    char32_t cp = b0 & (0x3F >> lead->Need);
    unsigned lo = lead->Lo, hi = lead->Hi;
    for (std::size_t k = 1; k <= lead->Need; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if (c < lo || c > hi) return std::nullopt;
        cp = (cp << 6) | (c & 0x3F);
        // Only the first continuation byte has the narrowed range; the later ones may be anything
        // from 80 to BF.
        lo = 0x80, hi = 0xBF;
    }
    i += lead->Need + 1;
    return cp;
}

namespace {

// Handles code points up to three bytes long, which covers every entry of HighHalf, since that
// table holds only char16_t values.
constexpr Utf8OfAnsi Utf8Entry(char32_t cp) {
    Utf8OfAnsi e{};
    if (cp < 0x80) {
        e.Bytes[0] = static_cast<char>(cp);
        e.Length = 1;
    } else if (cp < 0x800) {
        e.Bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
        e.Bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
        e.Length = 2;
    } else {
        e.Bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
        e.Bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        e.Bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
        e.Length = 3;
    }
    return e;
}

constexpr std::array<Utf8OfAnsi, 256> MakeAnsiUtf8Table() {
    std::array<Utf8OfAnsi, 256> t{};
    // The low half encodes as itself in one byte, including byte 0, which stays one byte long.
    for (unsigned c = 0; c < 0x80; ++c) t[c] = Utf8Entry(c);
    for (unsigned c = 0x80; c < 0x100; ++c) t[c] = Utf8Entry(HighHalf[c - 0x80]);
    return t;
}

// Writes one code point as UTF-8 at `out`; returns the end.
inline char* PutUtf8(char* out, char32_t cp) {
    // Does no bounds check: the caller must leave room for up to four bytes.
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

constexpr char32_t Replacement = 0xFFFD;

}  // namespace

// constinit makes the table constant-initialised, so other files can read it even during their own
// static initialisation.
constinit const std::array<Utf8OfAnsi, 256> AnsiUtf8Table = MakeAnsiUtf8Table();

// Encodes whatever value it is given, with no check for surrogates or values past U+10FFFF.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // Joins a high surrogate with the low one that follows it. For example, D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;  // an unpaired surrogate
        }
        AppendUtf8(out, c);
    }
    return out;
}

char16_t AnsiCharToUnicode(unsigned char c) { return c < 0x80 ? c : HighHalf[c - 0x80]; }

char AnsiCharFromUnicode(char16_t u) {
    // Handled apart because 0 in byteOf means the character is lacking.
    if (u == 0) return 0;
    // Code points from 0x2200 up, and any the table lacks, become '?'.
    if (u < ReverseBytes.byteOf.size() && ReverseBytes.byteOf[u] != 0) return static_cast<char>(ReverseBytes.byteOf[u]);
    return '?';
}

std::u16string AnsiToUtf16(std::string_view ansi) {
    std::u16string out(ansi.size(), u'\0');
    for (std::size_t i = 0; i < ansi.size(); ++i) out[i] = AnsiCharToUnicode(static_cast<unsigned char>(ansi[i]));
    return out;
}

std::string AnsiToUtf8(std::string_view ansi) {
    std::string out;
    out.reserve(ansi.size());
    for (char c : ansi) AppendUtf8(out, AnsiCharToUnicode(static_cast<unsigned char>(c)));
    return out;
}

std::optional<std::string> Utf8ToAnsiExact(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto cp = NextCodePoint(utf8, i);
        // A code point above 0xFFFF cannot be in the code page, so the whole conversion fails.
        if (!cp || *cp > 0xFFFF) return std::nullopt;
        const char c = AnsiCharFromUnicode(static_cast<char16_t>(*cp));
        // A '?' only counts as a loss when the input was not a '?' itself.
        if (c == '?' && *cp != U'?') return std::nullopt;
        out.push_back(c);
    }
    return out;
}

std::string Utf8ToAnsiLossy(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto cp = NextCodePoint(utf8, i);
        // NextCodePoint left i where it was, so each malformed byte is skipped alone and gives one
        // '?'.
        if (!cp) {
            ++i;
            out.push_back('?');
        } else {
            out.push_back(*cp > 0xFFFF ? '?' : AnsiCharFromUnicode(static_cast<char16_t>(*cp)));
        }
    }
    return out;
}

std::string WideCharsToStrSkipZeros(Bytes bytes, std::int64_t unitCount) {
    std::string out;
    if (unitCount <= 0) return out;
    const std::size_t whole = bytes.size() / 2;
    // Only whole little-endian pairs are read, and an odd last byte is ignored. For example, 5
    // bytes with unitCount 10 give 2 units. Zero units are dropped and do not end the text.
    const std::size_t units = static_cast<std::uint64_t>(unitCount) < whole ? static_cast<std::size_t>(unitCount) : whole;
    out.reserve(units);
    for (std::size_t k = 0; k < units; ++k) {
        const auto u = static_cast<char16_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8));
        if (u != 0) out.push_back(AnsiCharFromUnicode(u));
    }
    return out;
}

std::string WideBytesToStrSkipZeros(Bytes bytes, std::int64_t byteCount) {
    if (byteCount <= 0) return {};
    // Rounds up, so 5 bytes ask for 3 units, which the pair limit then cuts to 2.
    return WideCharsToStrSkipZeros(bytes, (byteCount + 1) / 2);
}

std::string Utf8ToAnsi(std::string_view text) {
    std::string out;
    Utf8ToAnsiInto(text, out);
    return out;
}

void Utf8ToAnsiInto(std::string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        // Looser than LeadOf: bit 0x20 of the lead alone chooses one or two following bytes, and
        // the value is cut to 16 bits. For example, D0 96 gives (0x10 << 6) | 0x16 = 0x416, which
        // is then looked up in the reverse table.
        const std::size_t follow = (b & 0x20) ? 2 : 1;
        // size - i - 1 is the number of bytes left after the lead.
        if (follow > size - i - 1) {
            out.clear();  // a following byte is missing: the whole text is empty
            return;
        }
        unsigned value = follow == 1 ? (b & 0x1Fu) : (b & 0x0Fu);
        for (std::size_t k = 1; k <= follow; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            // A following byte outside 80–BF empties the whole output, as a missing byte does.
            if (c < 0x80 || c > 0xBF) {
                out.clear();
                return;
            }
            value = (value << 6) | (c & 0x3Fu);
        }
        out.push_back(AnsiCharFromUnicode(static_cast<char16_t>(value)));
        i += 1 + follow;
    }
}

void AppendWideUnitsAsAnsi(std::string& out, Bytes units) {
    const std::size_t count = units.size() / 2;
    const std::size_t at = out.size();
    // Grows the string by one byte per unit, writes through the pointer, then shrinks it to the
    // bytes written, since zero units write nothing.
    out.resize(at + count);
    char* p = out.data() + at;
    for (std::size_t k = 0; k < count; ++k) {
        const auto u = static_cast<char16_t>(units[2 * k] | (units[2 * k + 1] << 8));
        if (u == 0) continue;
        *p++ = u < 0x80 ? static_cast<char>(u) : AnsiCharFromUnicode(u);
    }
    out.resize(static_cast<std::size_t>(p - out.data()));
}

char* AnsiToUtf8SkipZeros(Bytes ansi, char* out) {
    for (const std::uint8_t b : ansi) {
        // The unsigned wrap turns 0 into a huge value, so this one comparison is true exactly for
        // bytes 1 to 0x7F.
        if (b - 1u < 0x7Fu) {
            *out++ = static_cast<char>(b);
        } else if (b != 0) {
            const Utf8OfAnsi& e = AnsiUtf8Table[b];
            // Copies all four bytes but advances only by Length, so the buffer needs four bytes of
            // room at each non-ASCII byte.
            std::memcpy(out, e.Bytes, 4);
            out += e.Length;
        }
    }
    return out;
}

bool IsAscii(std::string_view text) {
    // Any byte with its high bit set leaves the OR at 0x80 or more. Empty text returns true.
    unsigned char any = 0;
    for (const char c : text) any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

bool IsWellFormedUtf8SkipZeros(std::initializer_list<Bytes> pieces) {
    // The rules of RepairUtf8, one byte at a time, so that a sequence may
    // run on from one piece into the next: `need` continuation bytes are
    // still due, the next one within lo-hi.
    unsigned need = 0, lo = 0x80, hi = 0xBF;
    for (const Bytes piece : pieces) {
        for (const std::uint8_t b : piece) {
            // Zero bytes are skipped even in the middle of a sequence, so a zero between a lead
            // and its continuation does not break it.
            if (b == 0) continue;
            if (need > 0) {
                if (b < lo || b > hi) return false;
                --need;
                lo = 0x80, hi = 0xBF;
                continue;
            }
            if (b < 0x80) continue;
            const std::optional<Utf8Lead> lead = LeadOf(b);
            if (!lead) return false;
            need = lead->Need, lo = lead->Lo, hi = lead->Hi;
        }
    }
    // A sequence still missing bytes at the end of the last piece makes the text malformed.
    return need == 0;
}

// Every malformed stretch becomes the three bytes of U+FFFD, so the output can need up to three
// bytes per input byte.
char* RepairUtf8(std::string_view utf8, char* out) {
    const auto* in = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = in[i];
        if (b < 0x80) {
            *out++ = static_cast<char>(b);
            ++i;
            continue;
        }
        const std::optional<Utf8Lead> lead = LeadOf(b);
        if (!lead) {
            out = PutUtf8(out, Replacement);
            ++i;
            continue;
        }
        const std::size_t need = lead->Need;
        unsigned lo = lead->Lo, hi = lead->Hi;
        std::size_t j = i + 1, have = 0;
        // Counts the continuation bytes that match, stopping at the first one out of range or at
        // the end of the input.
        for (; have < need && j < n && in[j] >= lo && in[j] <= hi; ++have, ++j) lo = 0x80, hi = 0xBF;
        if (have == need) {
            std::memcpy(out, in + i, j - i);
            out += j - i;
        } else {
            out = PutUtf8(out, Replacement);  // the byte at j starts afresh
        }
        i = j;
    }
    return out;
}

char* Utf16ToUtf8Writer::Put(Bytes units, char* out) {
    const std::size_t count = units.size() / 2;
    for (std::size_t k = 0; k < count; ++k) {
        const auto u = static_cast<char16_t>(units[2 * k] | (units[2 * k + 1] << 8));
        // The ASCII fast path applies only when no high surrogate is pending; otherwise the unit
        // reaches the pending check below.
        if (u - 1u < 0x7Fu && pendingHigh_ == 0) {
            *out++ = static_cast<char>(u);
            continue;
        }
        // A zero unit is dropped and keeps any pending high surrogate, so a high unit, then zero,
        // then a low unit still pair.
        if (u == 0) continue;
        // A low surrogate completes the pending pair, or becomes U+FFFD when it arrives alone.
        if (u >= 0xDC00 && u <= 0xDFFF) {
            if (pendingHigh_ != 0) {
                out = PutUtf8(out, 0x10000 + ((char32_t(pendingHigh_) - 0xD800) << 10) + (char32_t(u) - 0xDC00));
                pendingHigh_ = 0;
            } else {
                out = PutUtf8(out, Replacement);
            }
            continue;
        }
        // A high surrogate not followed by a low one becomes U+FFFD, written ahead of the current
        // unit.
        if (pendingHigh_ != 0) out = PutUtf8(out, Replacement);
        pendingHigh_ = 0;
        // The high surrogate is held in the object, so a pair split across two Put calls is still
        // joined.
        if (u >= 0xD800 && u <= 0xDBFF) pendingHigh_ = u;
        else out = PutUtf8(out, u);
    }
    return out;
}

char* Utf16ToUtf8Writer::Finish(char* out) {
    // A high surrogate left at the end becomes U+FFFD.
    if (pendingHigh_ != 0) out = PutUtf8(out, Replacement);
    pendingHigh_ = 0;
    return out;
}

// Stops before any code point that would pass maxUnits, so a surrogate pair is never split. A
// malformed byte becomes U+FFFD and uses up one byte. For example, with maxUnits 1 and a four-byte
// emoji, units = 2 does not fit, the result is empty and *cut is true.
std::u16string Utf8ToUtf16(std::string_view utf8, std::size_t maxUnits, bool* cut) {
    std::u16string out;
    out.reserve(std::min(utf8.size(), maxUnits));
    std::size_t i = 0;
    while (i < utf8.size()) {
        const std::size_t at = i;
        char32_t cp = 0xFFFD;
        if (const std::optional<char32_t> next = NextCodePoint(utf8, i)) cp = *next;
        else i = at + 1;
        const std::size_t units = cp > 0xFFFF ? 2 : 1;
        // out.size() never passes maxUnits, so the subtraction cannot wrap.
        if (units > maxUnits - out.size()) {
            i = at;
            break;
        }
        if (units == 2) {
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    if (cut != nullptr) *cut = i < utf8.size();
    return out;
}

}  // namespace qelm

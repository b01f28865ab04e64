#pragma once
// The text layer. Every text the reader holds is 8-bit text in the ANSI code
// page, Windows-1251. These routines convert between it, UTF-16 and UTF-8.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "LittleEndian.h"

namespace qelm {

// Unicode code point of one Windows-1251 byte (the WHATWG table, in which
// 0x98 stands for U+0098).
char16_t AnsiCharToUnicode(unsigned char c);
// Windows-1251 byte of one UTF-16 unit; '?' when the code page lacks it.
// A surrogate half, taken alone, is always lacking.
char AnsiCharFromUnicode(char16_t u);

std::u16string AnsiToUtf16(std::string_view ansi);

// Appends one code point (up to U+10FFFF) as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);
// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
std::string AnsiToUtf8(std::string_view ansi);
// UTF-8 to Windows-1251; nothing when the text is not well-formed UTF-8 or
// holds a character the code page lacks (used to match names exactly).
std::optional<std::string> Utf8ToAnsiExact(std::string_view utf8);
// UTF-8 to Windows-1251 with '?' for characters the code page lacks and for
// malformed bytes (used for locale-formatted texts).
std::string Utf8ToAnsiLossy(std::string_view utf8);

// UTF-16LE code units, each converted alone; units of 0 are left out.
// `unitCount` units from the start of `bytes`; a unit whose bytes do not
// both lie within `bytes` is dropped.
std::string WideCharsToStrSkipZeros(Bytes bytes, std::int64_t unitCount);
// The same over an extent of `byteCount` bytes: a unit starts at every even
// byte before the extent's end; with an odd count the last unit also takes
// the byte after the extent.
std::string WideBytesToStrSkipZeros(Bytes bytes, std::int64_t byteCount);

// The stored varchar decoding: one- to three-byte sequences decoded into
// 16-bit characters (the lead byte's bit 5 chooses the length), then taken to
// Windows-1251. A missing or out-of-range continuation byte anywhere makes
// the whole text empty.
std::string Utf8ToAnsi(std::string_view text);
// The same into `out` (replacing what it held); reuses its memory.
void Utf8ToAnsiInto(std::string_view text, std::string& out);

// Appends the UTF-16LE units of `units` (an even number of bytes), each taken
// to Windows-1251 alone, units of 0 left out.
void AppendWideUnitsAsAnsi(std::string& out, Bytes units);

// The UTF-8 form of each Windows-1251 byte, padded to four bytes so that a
// writer may copy four and advance by `Length` (byte 0 is one zero byte).
struct Utf8OfAnsi {
    char Bytes[4];
    std::uint8_t Length;
};
extern const std::array<Utf8OfAnsi, 256> AnsiUtf8Table;

// Raw conversions into a caller's buffer, for the decoders' hot paths. Each
// returns the end of what it wrote; the buffer must have room for three
// bytes per input byte (plus one, for the four-byte copies).

// Windows-1251 bytes to UTF-8, zero bytes left out.
char* AnsiToUtf8SkipZeros(Bytes ansi, char* out);
// UTF-8 kept as it is, but every ill-formed sequence (its longest valid
// prefix, as the WHATWG decoder takes it) becomes U+FFFD.
char* RepairUtf8(std::string_view utf8, char* out);
bool IsAscii(std::string_view text);
// Strict UTF-8 decoding of the code point at `i`, moving `i` past it;
// nothing (and `i` unmoved) when the bytes there are ill-formed.
std::optional<char32_t> NextCodePoint(std::string_view s, std::size_t& i);
// UTF-8 to UTF-16, at most `maxUnits` units of whole characters (a pair of
// surrogates is never split); `cut` tells whether characters were left out.
// A byte that starts no well-formed character becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8, std::size_t maxUnits, bool* cut = nullptr);

// Whether the bytes of `pieces`, read one after the other with their zero
// bytes left out, are well-formed UTF-8 (what RepairUtf8 keeps unchanged).
bool IsWellFormedUtf8SkipZeros(std::initializer_list<Bytes> pieces);

// UTF-16LE units to UTF-8 across several pieces: units of 0 are left out, a
// surrogate pair becomes one code point (also when split between pieces),
// an unpaired surrogate becomes U+FFFD.
class Utf16ToUtf8Writer {
public:
    // `units` holds whole units (an even number of bytes).
    char* Put(Bytes units, char* out);
    // Ends the text: a high surrogate still waiting becomes U+FFFD.
    char* Finish(char* out);

private:
    char16_t pendingHigh_ = 0;
};

}  // namespace qelm

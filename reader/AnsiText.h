#pragma once
// The text layer. Every text the reader holds is 8-bit text in the ANSI code
// page, Windows-1251. These routines convert between it, UTF-16 and UTF-8.
#include <cstdint>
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

}  // namespace qelm

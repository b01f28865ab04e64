// The Windows-1251 text layer and the stored varchar decoding.
#include <gtest/gtest.h>

#include "AnsiText.h"

namespace qelm {
namespace {

// Builds a Bytes from the string's data and size, read as unsigned bytes, so the zero bytes inside
// a literal given with an explicit length are kept.
Bytes BytesOf(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

// Each pair is checked in both directions, byte to UTF-16 and UTF-16 back to byte.
TEST(Windows1251, KnownCharacters) {
    struct Case {
        unsigned char byte;
        char16_t unicode;
    };
    const Case cases[] = {
        {0x41, u'A'},    {0x80, 0x0402}, {0x88, 0x20AC}, {0x98, 0x0098}, {0xA0, 0x00A0}, {0xA8, 0x0401},
        {0xAD, 0x00AD},  {0xB8, 0x0451}, {0xB9, 0x2116}, {0xC0, 0x0410}, {0xC6, 0x0416}, {0xFF, 0x044F},
        {0x7F, 0x007F},  {0x01, 0x0001},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AnsiCharToUnicode(c.byte), c.unicode) << int(c.byte);
        EXPECT_EQ(static_cast<unsigned char>(AnsiCharFromUnicode(c.unicode)), c.byte) << int(c.byte);
    }
}

// Byte 0 is left out of the round trip; the loop runs over 1 to 255 only.
TEST(Windows1251, EveryByteRoundTrips) {
    // Also shows that no two bytes share a character.
    for (int b = 1; b < 256; ++b)
        EXPECT_EQ(static_cast<unsigned char>(AnsiCharFromUnicode(AnsiCharToUnicode(static_cast<unsigned char>(b)))), b) << b;
}

TEST(Windows1251, CharactersTheCodePageLacksBecomeQuestionMarks) {
    // Includes both halves of a surrogate pair given alone; each becomes '?', like any character
    // outside the code page.
    for (const char16_t u : {char16_t{0x00E9}, char16_t{0x0081}, char16_t{0x65E5}, char16_t{0xD83D}, char16_t{0xDE00},
                             char16_t{0xFFFF}, char16_t{0x2200}, char16_t{0x2121}})
        EXPECT_EQ(AnsiCharFromUnicode(u), '?') << int(u);
}

// Utf8ToAnsiExact returns an empty optional on any character it cannot map or any malformed
// sequence, so an input of "?" staying "?" is told apart from a failure; Utf8ToAnsiLossy instead
// puts one '?' per bad byte or character.
TEST(Windows1251, ToAndFromUtf8) {
    EXPECT_EQ(AnsiToUtf8("\xCA\xEE\xED\xF2\xE0\xEA\xF2\xFB"), "Контакты");
    EXPECT_EQ(AnsiToUtf8("\x98\x88\xB9"), "\u0098€№");
    // The literal is split so that the hex escape does not swallow the letter after it.
    EXPECT_EQ(AnsiToUtf16("\xC6" "a"), u"Жa");
    EXPECT_EQ(Utf8ToAnsiExact("Ёлка №1"), "\xA8\xEB\xEA\xE0 \xB9" "1");
    EXPECT_EQ(Utf8ToAnsiExact("?"), "?");
    EXPECT_EQ(Utf8ToAnsiExact(""), "");
    EXPECT_FALSE(Utf8ToAnsiExact("日本").has_value());
    EXPECT_FALSE(Utf8ToAnsiExact("Caf\xC3\xA9").has_value());
    EXPECT_FALSE(Utf8ToAnsiExact("\xF0\x9F\x98\x80").has_value());  // outside the 16-bit range
    EXPECT_FALSE(Utf8ToAnsiExact("\xD0").has_value());              // malformed
    EXPECT_FALSE(Utf8ToAnsiExact("\xC0\x80").has_value());          // overlong
    EXPECT_EQ(Utf8ToAnsiLossy("a\xFF" "b日"), "a?b?");
}

// The limit counts UTF-16 units: with limit 2, "a😀b" keeps 'a' and stops, since the surrogate pair
// needs two more units.
TEST(Utf8ToUtf16, WholeCharactersUpToALimit) {
    struct Case {
        const char* what;
        std::string utf8;
        std::size_t limit;
        std::u16string units;
        bool cut;
    };
    const Case cases[] = {
        {"all of it", "日本 Café", 100, u"日本 Café", false},
        {"exactly the limit", "abc", 3, u"abc", false},
        {"cut after the limit", "abcd", 3, u"abc", true},
        {"a pair of surrogates", "a😀b", 10, u"a😀b", false},
        {"a pair is never split", "a😀b", 2, u"a", true},
        {"an ill-formed byte as U+FFFD", "a\xFF" "b", 10, u"a\uFFFDb", false},
        {"nothing", "", 0, u"", false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected flag, so a pass shows the call really set it.
        bool cut = !c.cut;
        EXPECT_EQ(Utf8ToUtf16(c.utf8, c.limit, &cut), c.units) << c.what;
        EXPECT_EQ(cut, c.cut) << c.what;
    }
}

// Lead bytes are read leniently but follow bytes strictly. For example "\x81\x81" gives 'A': the
// low bits of the lead (1) shifted by six, plus the follow's low six bits (1), make 0x41. Any bad
// follow byte or missing byte empties the whole result, not only the bad character.
TEST(Utf8ToAnsi, TheStoredDecodingRule) {
    struct Case {
        const char* what;
        std::string_view in;
        std::string_view out;
    };
    const Case cases[] = {
        {"empty", "", ""},
        {"ASCII", "abc", "abc"},
        {"two bytes", "\xD0\x96", "\xC6"},
        {"three bytes", "\xE2\x82\xAC", "\x88"},
        {"overlong two bytes are accepted", "\xC1\x81", "A"},
        {"a 0x80-0x9F lead takes one byte", "\x81\x81", "A"},
        {"an 0xA0-0xBF lead takes two bytes", "\xA0\x90\x96", "\xC6"},
        {"a four-byte lead takes two bytes, low four bits", "\xF0\x90\x96", "\xC6"},
        {"a surrogate becomes ?", "\xED\xA0\x80", "?"},
        {"outside the code page", "\xC3\xA9", "?"},
        {"missing byte at the end", "ab\xD0", ""},
        {"missing second of two at the end", "ab\xE2\x82", ""},
        {"follow byte below 0x80", "a\xD0\x41z", ""},
        {"follow byte above 0xBF", "\xD0\xC0", ""},
        {"one bad character empties everything", "\xD0\x96\xD0\x96\xE2\x82\x41", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8ToAnsi(c.in), c.out) << c.what;
}

// Units are little-endian byte pairs and a zero unit is dropped, so a count of 2 covers 'A' and
// the zero unit and yields just "A".
TEST(WideText, UnitsConvertedOneByOneZerosLeftOut) {
    const std::string_view bytes("\x41\x00\x00\x00\x16\x04\x3D\xD8\x00\xDE\xE5\x65\x42", 13);
    EXPECT_EQ(WideCharsToStrSkipZeros(BytesOf(bytes), 6), "A\xC6???");
    EXPECT_EQ(WideCharsToStrSkipZeros(BytesOf(bytes), 2), "A");
    EXPECT_EQ(WideCharsToStrSkipZeros(BytesOf(bytes), 0), "");
    // A count of zero or below gives an empty text.
    EXPECT_EQ(WideCharsToStrSkipZeros(BytesOf(bytes), -1), "");
    // A unit whose second byte lies past the span is dropped.
    EXPECT_EQ(WideCharsToStrSkipZeros(BytesOf(bytes), 7), "A\xC6???");
    EXPECT_EQ(WideCharsToStrSkipZeros(BytesOf(bytes), 1000), "A\xC6???");

    // By bytes: an odd count takes one byte after the extent for its last unit.
    EXPECT_EQ(WideBytesToStrSkipZeros(BytesOf(bytes), 6), "A\xC6");
    // Five bytes round up to three units, the same as six.
    EXPECT_EQ(WideBytesToStrSkipZeros(BytesOf(bytes), 5), "A\xC6");
    EXPECT_EQ(WideBytesToStrSkipZeros(BytesOf(bytes), 1), "A");
    EXPECT_EQ(WideBytesToStrSkipZeros(BytesOf(bytes), 0), "");
    // A negative byte count gives an empty text, as a negative unit count does.
    EXPECT_EQ(WideBytesToStrSkipZeros(BytesOf(bytes), -3), "");
    EXPECT_EQ(WideBytesToStrSkipZeros(BytesOf(bytes), 13), "A\xC6???");  // the 13th byte has no partner
}

}  // namespace
}  // namespace qelm

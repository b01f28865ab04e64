// Finding a text in Windows-1251 cell texts, case aside: the letters of the
// code page with two cases match either case, every other byte only itself.
#include <gtest/gtest.h>

#include <string>

#include "AnsiText.h"
#include "CaseInsensitiveMatcher.h"

namespace qelm {
namespace {

// Windows-1251 bytes of a text written in the test as Unicode.
std::string Ansi(std::u16string_view text) {
    std::string out;
    for (const char16_t u : text) out += AnsiCharFromUnicode(u);
    return out;
}

struct MatchCase {
    const char* what;
    std::string needle, text;
    bool matches;
};

TEST(CaseInsensitiveMatcher, TableOfCases) {
    const MatchCase cases[] = {
        {"Cyrillic capitals find small letters", Ansi(u"ПРИВЕТ"), Ansi(u"скажи привет миру"), true},
        {"Cyrillic small letters find capitals", Ansi(u"привет"), Ansi(u"ПРИВЕТ"), true},
        {"mixed case both ways", Ansi(u"иВаНоВ"), Ansi(u"Петр ИваНов"), true},
        {"Я and я, the last letter of the code page", Ansi(u"я"), Ansi(u"ЗЕМЛЯ"), true},
        {"Ё finds ё", Ansi(u"ЁЛКА"), Ansi(u"ёлка"), true},
        {"ё finds Ё", Ansi(u"ё"), Ansi(u"ЁЖ"), true},
        {"Ё is not Е", Ansi(u"ё"), Ansi(u"еЕ"), false},
        {"Е is not Ё", Ansi(u"Е"), Ansi(u"ёЁ"), false},
        {"Ukrainian and Belarusian letters", Ansi(u"ҐЇЄІЎ"), Ansi(u"ґїєіў"), true},
        {"Serbian and Macedonian letters", Ansi(u"ђѓљњќћџјѕ"), Ansi(u"ЂЃЉЊЌЋЏЈЅ"), true},
        {"Latin", "abc", "xxABCxx", true},
        {"Latin capitals", "HELLO", "say hello", true},
        {"a match at the very end", Ansi(u"ЦА"), Ansi(u"таблица"), true},
        {"after a partial match", "aab", "AAAB", true},
        {"digits and spaces", "7 49", "+7 495 123", true},
        {"a needle longer than the text", "abcd", "abc", false},
        {"a word inside another", Ansi(u"мир"), Ansi(u"ПРИМИРЕНИЕ"), true},
        {"a letter apart", Ansi(u"мир"), Ansi(u"мор"), false},
        // Bytes that a fold by a fixed distance would mix up.
        {"@ is not `", "@", "`", false},
        {"[ is not {", "[", "{", false},
        {"« is not »", Ansi(u"«"), Ansi(u"»"), false},
        {"© is not №", Ansi(u"©"), Ansi(u"№"), false},
        {"Ґ is not µ", Ansi(u"Ґ"), Ansi(u"µ"), false},
        {"€ is not the unassigned 0x98", "\x88", "\x98", false},
        {"¤ is not ґ", Ansi(u"¤"), Ansi(u"ґ"), false},
        {"a Cyrillic letter is not a Latin one", Ansi(u"С"), "Cc", false},
        {"soft sign and hard sign differ", Ansi(u"ь"), Ansi(u"Ъ"), false},
        {"non-letter bytes match themselves", Ansi(u"№«»"), Ansi(u"в №«»"), true},
        {"an empty needle matches nothing", "", "text", false},
        {"an empty needle, an empty text", "", "", false},
        {"an empty text", "a", "", false},
    };
    for (const MatchCase& c : cases) {
        EXPECT_EQ(CaseInsensitiveMatcher(c.needle).Matches(c.text), c.matches) << c.what;
        // The same texts in UTF-8, as the grid's Unicode mode holds them:
        // the same answer.
        EXPECT_EQ(CaseInsensitiveMatcher(AnsiToUtf8(c.needle), TextMode::Unicode).Matches(AnsiToUtf8(c.text)), c.matches)
            << c.what << " (UTF-8)";
    }
}

TEST(CaseInsensitiveMatcher, Utf8TextsBeyondTheCodePage) {
    const MatchCase cases[] = {
        {"a Latin-1 capital finds its small letter", "CAFÉ", "Café № 5", true},
        {"a Latin-1 small letter finds its capital", "été", "L’ÉTÉ", true},
        {"É is not E", "CAFE", "Café", false},
        {"CJK characters match themselves", "日本", "日本 Café № 5", true},
        {"one CJK character is not another", "日", "本", false},
        {"a Cyrillic word among them", "ИВАНОВ", "日本 иванов", true},
        {"Ѐ and Ѝ fold as their block does", "ЀЍ", "ѐѝ", true},
        {"× is no capital of ÷", "×", "÷", false},
        {"a character of four bytes", "😀x", "a😀X", true},
        {"an empty needle matches nothing", "", "日本", false},
        {"a needle longer than the text", "日本語", "日本", false},
    };
    for (const MatchCase& c : cases)
        EXPECT_EQ(CaseInsensitiveMatcher(c.needle, TextMode::Unicode).Matches(c.text), c.matches) << c.what;
}

// Every place in texts of every length up to a few blocks of bytes: found
// where it stands in either case, not found when one byte differs or the
// needle would run past the end.
TEST(CaseInsensitiveMatcher, EveryPlaceInLongTexts) {
    const std::string needle = Ansi(u"ёЖz"), inText = Ansi(u"ЁжZ"), nearMiss = Ansi(u"ЁжY");
    const CaseInsensitiveMatcher matcher(needle);
    for (std::size_t length = 0; length <= 70; ++length) {
        const std::string filler(length, Ansi(u"ж")[0]);
        EXPECT_FALSE(matcher.Matches(filler)) << length;
        for (std::size_t at = 0; at + needle.size() <= length; ++at) {
            std::string text = filler;
            text.replace(at, needle.size(), inText);
            EXPECT_TRUE(matcher.Matches(text)) << length << " at " << at;
            text.replace(at, needle.size(), nearMiss);
            EXPECT_FALSE(matcher.Matches(text)) << length << " at " << at;
        }
        // The needle's start in the last bytes, its rest cut off by the end.
        if (length >= 2) {
            std::string text = filler;
            text.replace(length - 2, 2, inText.substr(0, 2));
            EXPECT_FALSE(matcher.Matches(text)) << length;
            EXPECT_FALSE(matcher.Matches(std::string_view(inText.data(), 2))) << length;
        }
    }
    // A needle whose first byte has one form only.
    const CaseInsensitiveMatcher digits("12a");
    for (std::size_t length = 3; length <= 40; ++length) {
        std::string text(length, '1');
        EXPECT_FALSE(digits.Matches(text)) << length;
        text.replace(length - 3, 3, "12A");
        EXPECT_TRUE(digits.Matches(text)) << length;
    }
}

// The same in UTF-8: a needle whose first letter starts with another byte in
// its capital (р is D1 80, Р D0 A0), at every character's place in texts of
// two-byte characters up to a few blocks long; a near miss differs in one
// character.
TEST(CaseInsensitiveMatcher, EveryPlaceInLongUtf8Texts) {
    const CaseInsensitiveMatcher matcher("рЖé", TextMode::Unicode);
    const std::string inText = "РжÉ", nearMiss = "РжE";
    for (std::size_t chars = 0; chars <= 40; ++chars) {
        std::string filler;
        for (std::size_t k = 0; k < chars; ++k) filler += "ж";
        EXPECT_FALSE(matcher.Matches(filler)) << chars;
        for (std::size_t at = 0; at + 3 <= chars; ++at) {
            std::string text = filler;
            text.replace(2 * at, 6, inText);
            EXPECT_TRUE(matcher.Matches(text)) << chars << " at " << at;
            std::string miss = filler;
            miss.replace(2 * at, 6, nearMiss);
            EXPECT_FALSE(matcher.Matches(miss)) << chars << " at " << at;
        }
    }
}

// The small form of a capital letter of the Latin and Cyrillic blocks, by
// Unicode's layout of them; other characters stand for themselves.
char16_t UnicodeSmall(char16_t u) {
    if (u >= u'A' && u <= u'Z') return static_cast<char16_t>(u + 0x20);
    if (u >= 0x0400 && u <= 0x040F) return static_cast<char16_t>(u + 0x50);
    if (u >= 0x0410 && u <= 0x042F) return static_cast<char16_t>(u + 0x20);
    if (u == 0x0490) return 0x0491;  // Ґ
    return u;
}

TEST(CaseInsensitiveMatcher, FoldTableAgreesWithUnicode) {
    int capitals = 0;
    for (int c = 0; c < 256; ++c) {
        const char16_t u = AnsiCharToUnicode(static_cast<unsigned char>(c));
        const auto expected = static_cast<unsigned char>(AnsiCharFromUnicode(UnicodeSmall(u)));
        EXPECT_EQ(AnsiFold(static_cast<unsigned char>(c)), expected) << "byte " << c;
        if (expected != c) ++capitals;
        // Every byte finds itself, and a byte finds another only when both
        // are the two cases of one letter.
        const std::string one(1, static_cast<char>(c));
        EXPECT_TRUE(CaseInsensitiveMatcher(one).Matches(one)) << "byte " << c;
        for (int d = 0; d < 256; ++d) {
            if (d == c) continue;
            const bool pair = AnsiFold(static_cast<unsigned char>(c)) == AnsiFold(static_cast<unsigned char>(d));
            ASSERT_EQ(CaseInsensitiveMatcher(one).Matches(std::string(1, static_cast<char>(d))), pair) << c << " and " << d;
        }
    }
    // The code page's capitals: 26 Latin, 33 Russian, 14 more Cyrillic.
    EXPECT_EQ(capitals, 73);
}

}  // namespace
}  // namespace qelm

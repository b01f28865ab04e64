// Stored date-time values shown in the C library locale's date and time formats.
#include <clocale>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "AnsiText.h"
#include "DateTimeText.h"

namespace qelm {
namespace {

constexpr std::int64_t kTicksPerSecond = 65536;

// Stored value of a moment given as seconds since 1970-01-01 00:00:00.
constexpr std::int64_t At(std::int64_t seconds) { return seconds * kTicksPerSecond; }

// Switches the whole locale for one test and puts the previous one back.
class LocaleTest : public ::testing::Test {
protected:
    void TearDown() override { std::setlocale(LC_ALL, previous_.c_str()); }
    bool Use(const char* name) { return std::setlocale(LC_ALL, name) != nullptr; }

private:
    std::string previous_ = std::setlocale(LC_ALL, nullptr);
};

struct Case {
    std::int64_t value;
    const char* text;
};

using DateTimeFieldToStrTest = LocaleTest;

TEST_F(DateTimeFieldToStrTest, CLocale) {
    ASSERT_TRUE(Use("C.UTF-8"));
    const Case cases[] = {
        {65536LL * 3600, "01/01/70 01:00:00"},
        {0, "01/01/70"},
        {-1, "01/01/70"},                       // the division truncates toward zero
        {65535, "01/01/70"},                    // the fraction of a second is not shown
        {-65536, "12/31/69 23:59:59"},
        {-65537, "12/31/69 23:59:59"},
        {At(86400), "01/02/70"},                // midnight: the date alone
        {At(86400) + 65536, "01/02/70 00:00:01"},
        {At(1710495000), "03/15/24 09:30:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(DateTimeFieldToStr(c.value), c.text) << c.value;
}

TEST_F(DateTimeFieldToStrTest, RussianLocale) {
    if (!Use("ru_RU.UTF-8")) GTEST_SKIP() << "the ru_RU.UTF-8 locale is not installed (scripts/setup.sh makes it)";
    const Case cases[] = {
        {65536LL * 3600, "01.01.1970 01:00:00"},
        {0, "01.01.1970"},
        {-65536, "31.12.1969 23:59:59"},
        {At(-2209161600), "30.12.1899"},               // day 0 of the old day count
        {At(-2209161601), "29.12.1899 23:59:59"},      // before it, shown like any other moment
        {At(-5364662400), "01.01.1800"},
        {At(253402300799), "31.12.9999 23:59:59"},     // the last moment shown
        {At(253402300800), ""},                        // 10000-01-01: no text
        {At(-62135596801), ""},                        // year 0
        {std::numeric_limits<std::int64_t>::max(), ""},
        {std::numeric_limits<std::int64_t>::min(), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(AnsiToUtf8(DateTimeFieldToStr(c.value)), c.text) << c.value;
    // The first moment shown is 0001-01-01; glibc writes years below 1000
    // without leading zeros, so only the day and month are fixed here.
    EXPECT_EQ(DateTimeFieldToStr(At(-62135596800)).substr(0, 6), "01.01.");
}

}  // namespace
}  // namespace qelm

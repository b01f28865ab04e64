// Text for a terminal: control characters, stray bytes and the backslash
// made visible; printable text, Cyrillic included, kept as it is.
#include <gtest/gtest.h>

#include <string>

#include "ControlEscape.h"

namespace qelm {
namespace {

TEST(ControlEscape, ControlsAndStrayBytesBecomeVisible) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain name", "plain name"},
        {"\xD0\x9A\xD0\xBE\xD0\xBD\xD1\x82\xD0\xB0\xD0\xBA\xD1\x82\xD1\x8B \xE2\x84\x96 5", "\xD0\x9A\xD0\xBE\xD0\xBD\xD1\x82\xD0\xB0\xD0\xBA\xD1\x82\xD1\x8B \xE2\x84\x96 5"},
        {"line1\nfake\tsystem", "line1\\nfake\\tsystem"},
        {"a\rb", "a\\rb"},
        {"\x1B[2J\x1B]0;title\x07", "\\x1B[2J\\x1B]0;title\\x07"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"del\x7F", "del\\x7F"},
        {"back\\slash \\n", "back\\\\slash \\\\n"},
        {"c1 \xC2\x9B" "31m", "c1 \\u009B31m"},          // CSI as a C1 control
        {"nbsp\xC2\xA0ok", "nbsp\xC2\xA0ok"},              // U+00A0 is printable
        {"stray \xFF\xC3(", "stray \\xFF\\xC3("},          // no well-formed sequence
        {"cut \xE2\x82", "cut \\xE2\\x82"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ControlsEscaped(c.in), c.out) << c.in;
}

TEST(ControlEscape, AppendsAfterWhatIsThere) {
    std::string out = "name: ";
    AppendControlsEscaped(out, "a\tb");
    EXPECT_EQ(out, "name: a\\tb");
}

}  // namespace
}  // namespace qelm

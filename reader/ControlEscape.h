#pragma once
// Text bound for a terminal or a plain text file (listings, reports, the
// health report's lines) with its control characters made visible, so that
// a name from the file can neither forge a line of the listing nor drive the
// terminal: LF, CR and TAB as \n, \r and \t; every other C0 control and DEL
// as \xHH (ESC as \x1B); the C1 controls U+0080-U+009F as \u0080-\u009F;
// bytes of no well-formed UTF-8 sequence as \xHH; the backslash itself as \\,
// so that an escape and the same characters stored in a name never read
// alike. Everything else, Cyrillic included, is kept as it is.
//
// Data formats keep their own quoting (CSV, TSV, JSON strings): this is only
// for text meant to be read by a person.
#include <string>
#include <string_view>

namespace qelm {

void AppendControlsEscaped(std::string& out, std::string_view utf8);
std::string ControlsEscaped(std::string_view utf8);

}  // namespace qelm

#pragma once
// How the grid's rows carry the texts of text fields (char, nchar, varchar,
// nvarchar) and of the field names:
//   - Ansi: Windows-1251, one byte per character, as the viewer has always
//     shown them; a character the code page lacks becomes '?'.
//   - Unicode: UTF-8, the very texts of the typed values (what the lossless
//     exports write), so nothing is lost on the way to the screen.
// Numbers, date-times and raw bytes read the same in both (ASCII, or the
// locale's date text converted). Everything that reads the grid's texts
// (find, sort, the column widths, the grid's exports) reads them in the
// grid's mode.
#include <cstdint>

namespace qelm {

enum class TextMode : std::uint8_t { Ansi, Unicode };

}  // namespace qelm

#pragma once
// What the export tests share: running python3 scripts that read the files
// back (a line per item, TAB-separated), reading a saved workbook back with
// python3-xlrd and checking its record structure.
#include <string>
#include <vector>

#include "Process.h"

namespace qelm::exporttest {

using testsupport::ReadAll;
using testsupport::RunProgram;
using testsupport::RunResult;
using testsupport::ScratchDir;
using testsupport::WriteAll;

// The Debian interpreter that carries python3-xlrd and python3-openpyxl.
inline constexpr const char* SystemPython = "/usr/bin/python3";
bool HaveXlrd();

// Runs `body` with SystemPython as the script `name` in `dir`, with `args`.
// The script begins with `import sys` and a function esc(value) that makes
// str(value) one field of a line: backslash, TAB, LF and CR escaped.
RunResult RunPython(const ScratchDir& dir, const std::string& name, const std::string& body,
                    const std::vector<std::string>& args);
// A line of such a script's output: its fields, TAB-separated, unescaped.
std::vector<std::string> SplitEscapedLine(const std::string& line);

// A workbook as xlrd reads it.
struct XlsCell {
    int row, col;
    int ctype;           // xlrd: 1 text, 6 blank
    std::string format;  // the number format string of the cell's XF
    std::string value;   // UTF-8
};
struct XlsSheet {
    std::string name;
    int rows = 0, cols = 0;
    std::vector<XlsCell> cells;  // every non-empty and every blank cell, row by row
    const XlsCell* Find(int row, int col) const;
};
struct XlsBook {
    std::vector<XlsSheet> sheets;
};
// Reads `path` with xlrd (formatting information on); throws with xlrd's
// complaint when it cannot.
XlsBook ReadWithXlrd(const ScratchDir& dir, const std::string& path);

// Walks the records of the workbook's "Workbook" stream and checks what
// readers that seek rather than scan rely on: no record longer than 8224
// bytes, each BOUNDSHEET pointing at its worksheet's BOF, the SST's counts,
// every EXTSST entry pointing at the start of its string, every LABELSST
// naming an existing string, DIMENSIONS covering the cells. Returns the
// problems found, one per line; empty when there are none.
std::string CheckBiffStructure(const ScratchDir& dir, const std::string& path);

}  // namespace qelm::exporttest

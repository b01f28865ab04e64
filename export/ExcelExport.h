#pragma once
// Exports a grid into Excel 97-2003 workbooks: blocks of at most 65536 rows
// become workbooks of their own, blocks of 256 columns their worksheets,
// every cell a text cell.
#include <cstdint>
#include <functional>
#include <string>

#include "GridSource.h"

namespace qelm {

class ExcelApplication;  // the automation interface the export drives (ExcelAutomation.h)

struct ExcelExportOutcome {
    bool saved = false;          // every workbook was written
    std::uint64_t cutCells = 0;  // cells cut to 32767 characters
};

// "A1"-style name of a cell, 1-based.
std::string CellName(int row, int column);

// Exports `grid` with the built-in workbook server. `baseName` (Windows-1251)
// names the worksheets (base name + 1, 2, ...); `path` is a file system path.
// Throws std::runtime_error with a user-facing message when the export fails,
// a failed save included (after the clean-up; workbooks saved before stay).
ExcelExportOutcome ExportGridToExcel(const GridSource& grid, const std::string& baseName, const std::string& path);
// The same, driving the given automation server (tests use a recording one).
ExcelExportOutcome ExportGridToExcel(const GridSource& grid, const std::string& baseName, const std::string& path,
                                     ExcelApplication& server);

// The file name of workbook `number` when an export makes several: the
// number goes into the file's own name, before its first "." or at its end
// (/home/u/my.data/users.xls gives /home/u/my.data/users2.xls for 2).
std::string NumberedPath(const std::string& path, std::size_t number);

// Progress of an export: called after each worksheet is filled and after
// each workbook is saved, with the steps done, the steps in all and what
// the step was ("worksheet 2 of workbook 1", "saved /tmp/users1.xls").
using ExcelExportProgress = std::function<void(std::size_t done, std::size_t total, const std::string& step)>;
ExcelExportOutcome ExportGridToExcel(const GridSource& grid, const std::string& baseName, const std::string& path,
                                     ExcelApplication& server, const ExcelExportProgress& progress);

// The message shown once an export has cut cells.
std::string CutCellsMessage(std::uint64_t cutCells);

}  // namespace qelm

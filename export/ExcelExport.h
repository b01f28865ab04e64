#pragma once
// Exports a grid into Excel 97-2003 workbooks: blocks of at most 65536 rows
// become workbooks of their own, blocks of 256 columns their worksheets,
// every cell a text cell.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "AtomicFile.h"
#include "ExportProgress.h"
#include "GridSource.h"

namespace qelm {

class ExcelApplication;  // the automation interface the export drives (ExcelAutomation.h)

struct ExcelExportOutcome {
    bool Saved = false;          // every workbook was written
    std::uint64_t CutCells = 0;  // cells cut to 32767 characters
};

// One step of an export done: a worksheet filled, or a workbook saved.
struct ExcelExportStep {
    enum class Kind { WorksheetFilled, WorkbookSaved };
    Kind kind = Kind::WorksheetFilled;
    std::size_t done = 0;   // steps done, this one included
    std::size_t total = 0;  // steps in all: every worksheet of every workbook, then every workbook
    std::size_t workbook = 0;   // from 1
    std::size_t worksheet = 0;  // from 1; WorksheetFilled only
    // WorkbookSaved only: the file written, and the grid's rows and columns
    // it holds (its worksheets together).
    std::string path;
    std::size_t rows = 0;
    std::size_t cols = 0;
};

struct ExcelExportOptions {
    // The automation server to drive; none: the built-in workbook server
    // (tests give a recording one).
    ExcelApplication* Server = nullptr;
    // Told after each step done (what was filled or saved, not how far the
    // export has come).
    std::function<void(const ExcelExportStep&)> Steps;
    // Told while the grid's cells are read, at each worksheet's start and
    // every few thousand rows, of the rows read so far and the rows to read
    // (every worksheet counted); its false cancels the export, which then
    // saves no workbook and removes what it had begun. What the workbooks
    // hold does not depend on it.
    ExportProgressSink Progress;
    // Where workbooks may go: a target that is the database being read, or
    // is not a regular file, is refused before the server starts.
    OutputOptions Output;
};

// "A1"-style name of a cell, 1-based.
std::string CellName(int row, int column);

// Exports `grid`. `baseName` (Windows-1251) names the worksheets (base name
// + 1, 2, ...); `path` is a file system path, numbered when the grid needs
// several workbooks (NumberedPath). Every target is checked before the
// server starts (CheckOutputTarget). The built-in server writes each
// workbook as soon as it is filled, under a temporary name beside its
// target, and its save puts the file in place: a target changes only when
// its workbook is whole. Throws std::runtime_error with a user-facing
// message when the export fails, a failed save included (after the
// clean-up; workbooks saved before stay, the temporary files of the others
// are removed).
ExcelExportOutcome ExportGridToExcel(const GridSource& grid, const std::string& baseName, const std::string& path,
                                     const ExcelExportOptions& options = {});

// The file name of workbook `number` when an export makes several: the
// number goes into the file's own name, before its first "." or at its end
// (/home/u/my.data/users.xls gives /home/u/my.data/users2.xls for 2).
std::string NumberedPath(const std::string& path, std::size_t number);

// The message shown once an export has cut cells.
std::string CutCellsMessage(std::uint64_t cutCells);

}  // namespace qelm

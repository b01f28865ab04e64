#pragma once
// Exports a grid into one xlsx workbook, every cell as the grid shows it and
// as text, the way the Excel 97-2003 export writes the grid (the header rows
// first, no row or column left out). Written in one pass (XlsxWorkbook), so
// a row is on its way to the disk once the next one begins. A grid larger than a worksheet (1,048,576 rows, 16,384
// columns) continues on further worksheets of the same workbook: for each
// block of rows, one worksheet per block of columns, named after the table,
// then "NAME (2)", "NAME (3)", ... A continuation sheet holds the grid's
// rows that follow, without the header rows again.
#include <cstdint>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "ExportProgress.h"
#include "GridSource.h"
#include "XlsxExport.h"

namespace qelm {

struct GridXlsxOptions {
    // Where the workbook may go: a target that is the database being read,
    // or is not a regular file, is refused before anything is written.
    OutputOptions Output;
    // Told at each worksheet's start and every few thousand rows of the rows
    // written so far and the rows to write (every worksheet counted); its
    // false cancels the export, which leaves no file behind.
    ExportProgressSink Progress;
    // A worksheet's rows and columns. Smaller only to test the continuation
    // sheets without writing a million rows.
    std::uint32_t SheetRows = WorksheetRows;
    std::uint32_t SheetCols = WorksheetColumns;
    XlsxWorkbookOptions Workbook;
};

struct GridXlsxOutcome {
    std::vector<std::string> Sheets;  // the worksheets' names (UTF-8), in order
    std::uint64_t CutCells = 0;       // cells cut to 32767 characters
};

// Exports `grid` into the workbook `path` (a file system path). `baseName`
// (Windows-1251) names the worksheets. The workbook is written under a
// temporary name beside `path` and put in place only when whole. Throws
// std::runtime_error with a user-facing message when the export fails,
// ExportCancelled when the progress callback cancels it; either way nothing
// is left behind and `path` keeps what it held.
GridXlsxOutcome ExportGridToXlsx(const GridSource& grid, const std::string& baseName, const std::string& path,
                                 const GridXlsxOptions& options = {});

}  // namespace qelm

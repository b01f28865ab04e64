#pragma once
// The xlsx export: one workbook written in one pass (XlsxWorkbook: a row is
// on its way to the disk once the next one begins), a worksheet per table: a header row of column names, then a row
// per record. Integers are numbers, date-times Excel dates with a date-time
// format (moments before 1900-03-01, which Excel cannot show as dates, stay
// ISO 8601 texts), texts and bytes (hexadecimal) are texts, NULL an empty
// cell. A table longer than a worksheet continues on "NAME (2)", ... with
// the header row again. A text longer than a cell may hold (32,767
// characters) is cut and counted as a warning; so are the columns beyond a
// worksheet's 16,384.
#include <cstdint>
#include <memory>
#include <string>

#include "AtomicFile.h"
#include "TableWriter.h"
#include "XlsxWorkbook.h"

namespace qelm {

inline constexpr std::uint32_t WorksheetRows = 1048576;
inline constexpr std::uint32_t WorksheetColumns = 16384;
inline constexpr std::size_t CellTextUnits = 32767;  // UTF-16 units

struct XlsxOptions {
    // Rows of a worksheet, the header row included. Smaller only to test the
    // continuation sheets without writing a million rows.
    std::uint32_t SheetRows = WorksheetRows;
    XlsxWorkbookOptions Workbook;
};

std::unique_ptr<TableWriter> MakeXlsxWriter(const std::string& path, const OutputOptions& output,
                                            const XlsxOptions& options = {});

// The start of `utf8` that is at most `units` UTF-16 units long, cut on a
// character boundary; `cut` tells whether anything was left out.
std::string_view CutToUtf16Units(std::string_view utf8, std::size_t units, bool& cut);

}  // namespace qelm

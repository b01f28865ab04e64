/*
 * Writes a grid into one xlsx workbook, cut into worksheets of at most SheetRows by SheetCols
 * cells: row blocks outside, column blocks inside, each worksheet numbered after the base name.
 * GridXlsxWriter opens the XlsxWorkbook when it is built; Write then fills the worksheets one
 * after another and commits the book only after the last one. Each non-empty cell becomes a text
 * cell, cut to CellCharLimit characters, and each cut is counted. Progress counts rows, a row once
 * for each column block it spans.
 */
#include "GridXlsxExport.h"

#include <algorithm>

#include "AnsiText.h"
#include "ExportProgress.h"
#include "UniqueSheetNames.h"
#include "Workbook.h"
#include "XlsxWorkbook.h"

namespace qelm {

namespace {

// Rows written between two reports of how far the export has come.
constexpr std::uint64_t RowsBetweenReports = 4096;


class GridXlsxWriter {
public:
    // Sheet limits of 0 are raised to 1, so no block size is ever zero; an empty grid still gets
    // one row block and one column block.
    GridXlsxWriter(const GridSource& grid, const std::string& path, const GridXlsxOptions& options)
        : grid_(grid),
          options_(options),
          book_(path, options.Output, options.Workbook),
          rows_(grid.RowCount()),
          cols_(grid.ColCount()),
          sheetRows_(std::max<std::uint32_t>(options.SheetRows, 1)),
          sheetCols_(std::max<std::uint32_t>(options.SheetCols, 1)),
          // An empty grid still gets its one worksheet.
          rowBlocks_(std::max<std::size_t>(1, BlocksOf(rows_, sheetRows_))),
          colBlocks_(std::max<std::size_t>(1, BlocksOf(cols_, sheetCols_))) {}

    GridXlsxOutcome Write(const std::string& baseName) {
        const std::string name = AnsiToUtf8(baseName);
        GridXlsxOutcome outcome;
        UniqueSheetNames names;
        // Each row is read once per column block, so the total is rows times column blocks: 10
        // rows over 3 column blocks count 30.
        const std::uint64_t total = std::uint64_t(rows_) * colBlocks_;
        std::uint64_t done = 0;
        // Goes through ReportProgress, so a sink answering false throws ExportCancelled out of
        // Write before Commit is reached.
        const auto report = [&] { ReportProgress(options_.Progress, {done, total, {}}); };
        for (std::size_t rb = 0; rb < rowBlocks_; ++rb) {
            // The min gives the last row block only the rows that remain.
            const std::size_t row0 = rb * sheetRows_, rowEnd = std::min(rows_, row0 + sheetRows_);
            for (std::size_t cb = 0; cb < colBlocks_; ++cb) {
                const std::size_t col0 = cb * sheetCols_, colEnd = std::min(cols_, col0 + sheetCols_);
                // Sheets are numbered from 1 across every block, in the order they are written.
                const std::string sheetName = names.Make(name, unsigned(outcome.Sheets.size() + 1));
                outcome.Sheets.push_back(sheetName);
                // Text cells in text columns, as the Excel 97-2003 export
                // formats its worksheets.
                book_.BeginSheet(sheetName, std::uint32_t(colEnd - col0));
                for (std::size_t r = row0; r < rowEnd; ++r) {
                    // Reports at each worksheet's first row and then every RowsBetweenReports rows
                    // within it.
                    if ((r - row0) % RowsBetweenReports == 0) report();
                    // Rows and columns are given relative to the block's start, so every worksheet
                    // begins at its own first cell.
                    book_.BeginRow(std::uint32_t(r - row0));
                    for (std::size_t c = col0; c < colEnd; ++c) {
                        std::string cell = grid_.Cell(r, c);
                        // An empty cell is skipped and writes nothing.
                        if (cell.empty()) continue;
                        if (grid_.Utf8()) {
                            // Cut to the characters a cell holds (counted in
                            // UTF-16 units), only when it may be too long.
                            if (cell.size() > CellCharLimit) {
                                bool cut = false;
                                // `cut` is set when units beyond the limit were dropped; only then
                                // is the cell rebuilt from the kept units and counted.
                                const std::u16string kept = Utf8ToUtf16(cell, CellCharLimit, &cut);
                                if (cut) {
                                    cell = Utf16ToUtf8(kept);
                                    ++outcome.CutCells;
                                }
                            }
                            book_.Text(std::uint32_t(c - col0), cell, XlsxWorkbook::Style::Text);
                            continue;
                        }
                        // Windows-1251 is one character per byte.
                        std::string_view text = cell;
                        if (text.size() > CellCharLimit) {
                            text = text.substr(0, CellCharLimit);
                            ++outcome.CutCells;
                        }
                        // The member buffer is reused from cell to cell, so converting does not
                        // need a fresh string each time.
                        utf8_ = AnsiToUtf8(text);
                        book_.Text(std::uint32_t(c - col0), utf8_, XlsxWorkbook::Style::Text);
                    }
                    book_.EndRow();
                    // `done` grows once a whole row is written.
                    ++done;
                }
                book_.EndSheet();
            }
        }
        // The last report gives done equal to total; a false answer here still cancels before
        // anything is committed.
        report();
        // Commit runs only after every worksheet is filled, so a failure or cancellation earlier
        // never reaches it.
        book_.Commit();
        return outcome;
    }

private:
    const GridSource& grid_;
    const GridXlsxOptions& options_;
    XlsxWorkbook book_;
    const std::size_t rows_, cols_;
    const std::size_t sheetRows_, sheetCols_;
    const std::size_t rowBlocks_, colBlocks_;
    std::string utf8_;
};

}  // namespace

GridXlsxOutcome ExportGridToXlsx(const GridSource& grid, const std::string& baseName, const std::string& path,
                                 const GridXlsxOptions& options) {
    GridXlsxWriter writer(grid, path, options);
    return writer.Write(baseName);
}

}  // namespace qelm

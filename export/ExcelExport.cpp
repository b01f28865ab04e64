#include "ExcelExport.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <stdexcept>

#include "AnsiText.h"
#include "BlockArray.h"
#include "ExcelAutomation.h"
#include "WorkbookServer.h"

namespace qelm {

namespace {

// A BIFF8 workbook holds at most 65536 rows and 256 columns per worksheet,
// and at most 32767 characters per cell.
constexpr std::size_t MaxSheetRows = 65536;
constexpr std::size_t MaxSheetCols = 256;
constexpr std::size_t MaxCellChars = 32767;

std::size_t BlocksOf(std::size_t count, std::size_t blockSize) {
    return count / blockSize + (count % blockSize != 0 ? 1 : 0);
}

std::u16string Ascii16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

}  // namespace

std::string CellName(int row, int column) {
    if (row < 1 || column < 1) throw std::invalid_argument("cell rows and columns count from 1");
    // Column letters: A to Z, then AA to AZ, BA ... IV for column 256.
    std::string letters;
    for (int c = column; c > 0; c = (c - 1) / 26) letters.insert(letters.begin(), char('A' + (c - 1) % 26));
    return letters + std::to_string(row);
}

std::string NumberedPath(const std::string& path, std::size_t number) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // A leading dot belongs to the name (".users.xls" is a hidden "users.xls").
    const std::size_t dot = nameStart + 1 < path.size() ? path.find('.', nameStart + 1) : std::string::npos;
    const std::size_t at = dot == std::string::npos ? path.size() : dot;
    return path.substr(0, at) + std::to_string(number) + path.substr(at);
}

std::string CutCellsMessage(std::uint64_t cutCells) {
    if (cutCells == 1)
        return "1 cell was longer than 32767 characters, the most an Excel cell can hold; "
               "the workbook keeps its first 32767 characters.";
    return std::to_string(cutCells) +
           " cells were longer than 32767 characters, the most an Excel cell can hold; "
           "the workbook keeps the first 32767 characters of each.";
}

ExcelExportOutcome ExportGridToExcel(const GridSource& grid, const std::string& baseName, const std::string& path) {
    WorkbookServer server;
    return ExportGridToExcel(grid, baseName, path, server);
}

ExcelExportOutcome ExportGridToExcel(const GridSource& grid, const std::string& baseName, const std::string& path,
                                     ExcelApplication& server) {
    return ExportGridToExcel(grid, baseName, path, server, {});
}

ExcelExportOutcome ExportGridToExcel(const GridSource& grid, const std::string& baseName, const std::string& path,
                                     ExcelApplication& server, const ExcelExportProgress& progress) {
    const std::size_t colCount = grid.ColCount();
    const std::size_t rowCount = grid.RowCount();
    const std::size_t sheetCount = BlocksOf(colCount, MaxSheetCols);
    const std::size_t bookCount = BlocksOf(rowCount, MaxSheetRows);
    ExcelExportOutcome outcome;
    const std::size_t steps = bookCount * sheetCount + bookCount;
    std::size_t stepsDone = 0;
    const auto report = [&](const std::string& step) {
        ++stepsDone;
        if (progress) progress(stepsDone, steps, step);
    };

    std::exception_ptr failure;      // from filling the workbooks or from the clean-up
    std::exception_ptr saveFailure;  // from saving: reported once the server has quit
    std::unique_ptr<ExcelWorksheet> current;
    try {
        server.SetDisplayAlerts(false);
        server.SetVisible(false);
        for (std::size_t i = 1; i <= bookCount; ++i) {
            server.Workbooks()->Add(WorksheetTemplate);
            for (std::size_t j = 1; j < sheetCount; ++j) server.Worksheets()->Add();
        }

        // Every block has the same size, the last ones too; its cells beyond
        // the grid stay empty.
        const std::size_t blockCols = std::min(colCount, MaxSheetCols);
        const std::size_t blockRows = std::min(rowCount, MaxSheetRows);
        const std::u16string firstCell = Ascii16(CellName(1, 1));
        const std::u16string lastCell = Ascii16(CellName(int(blockRows), int(blockCols)));

        std::unique_ptr<BlockArray> block;  // one block at a time
        for (std::size_t i = 1; i <= bookCount; ++i) {
            for (std::size_t j = 1; j <= sheetCount; ++j) {
                block.reset();
                block = std::make_unique<BlockArray>(blockRows, blockCols);
                const std::size_t row0 = (i - 1) * MaxSheetRows;
                const std::size_t col0 = (j - 1) * MaxSheetCols;
                for (std::size_t r = 0; r < blockRows && row0 + r < rowCount; ++r) {
                    for (std::size_t k = 0; k < blockCols && col0 + k < colCount; ++k) {
                        const std::string text = grid.Cell(row0 + r, col0 + k);
                        // Windows-1251 is one byte per character.
                        std::size_t size = text.size();
                        if (size > MaxCellChars) {
                            size = MaxCellChars;
                            ++outcome.cutCells;
                        }
                        const auto room = block->Put(r + 1, k + 1, size);
                        for (std::size_t c = 0; c < size; ++c)
                            room[c] = AnsiCharToUnicode(static_cast<unsigned char>(text[c]));
                    }
                }
                const auto sheet = static_cast<std::int32_t>(j);
                const auto book = static_cast<std::int32_t>(i);
                server.Worksheets(sheet)->Select();
                server.Workbooks(book)->Worksheets(sheet)->SetName(AnsiToUtf16(baseName + std::to_string(j)));
                server.Workbooks(book)->Worksheets(sheet)->Range(firstCell, lastCell)->Select();
                server.Selection()->SetNumberFormat(u"@");
                server.Workbooks(book)->Worksheets(sheet)->Range(u"A1")->Select();
                current = server.Workbooks(book)->WorkSheets(sheet);
                current->Range(firstCell, lastCell)->SetValue(*block);
                report("worksheet " + std::to_string(j) + " of workbook " + std::to_string(i));
            }
        }
        block.reset();

        try {
            for (std::size_t i = 1; i <= bookCount; ++i) {
                const std::string fileName = bookCount == 1 ? path : NumberedPath(path, i);
                server.Workbooks(static_cast<std::int32_t>(i))->SaveAs(fileName);
                report("saved " + fileName);
            }
            outcome.saved = true;
        } catch (...) {
            saveFailure = std::current_exception();
        }
    } catch (...) {
        failure = std::current_exception();
    }

    try {
        server.Quit();
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    current.reset();
    if (failure) std::rethrow_exception(failure);
    if (saveFailure) std::rethrow_exception(saveFailure);
    return outcome;
}

}  // namespace qelm

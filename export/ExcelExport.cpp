#include "ExcelExport.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "AnsiText.h"
#include "BlockArray.h"
#include "ExcelAutomation.h"
#include "ExportProgress.h"
#include "SheetName.h"
#include "Workbook.h"
#include "WorkbookServer.h"

namespace qelm {

namespace {

std::u16string Ascii16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// The grid's rows read between two reports of how far the reading has come.
constexpr std::size_t RowsBetweenReports = 4096;
// A worksheet's values go to the server in one block, as long as their
// texts stay within this budget; beyond it in pieces of rows, each ended
// once its texts pass the budget (one row at least): memory follows the
// piece, not the worksheet, however long the texts of a table are.
constexpr std::size_t PieceTextUnits = std::size_t{4} << 20;

// One export of a grid. Workbook i takes the grid's rows from
// (i - 1) * SheetRowLimit on, its worksheet j the columns from
// (j - 1) * SheetColLimit on. Every block has the same size, the last ones
// too; its cells beyond the grid stay empty.
class GridExport {
public:
    GridExport(const GridSource& grid, const std::string& baseName, const std::string& path, ExcelApplication& server,
               const ExcelExportOptions& options)
        : grid_(grid),
          baseName_(baseName),
          path_(path),
          server_(server),
          steps_(options.Steps),
          progress_(options.Progress),
          rows_(grid.RowCount()),
          cols_(grid.ColCount()),
          books_(BlocksOf(rows_, SheetRowLimit)),
          sheets_(BlocksOf(cols_, SheetColLimit)),
          blockRows_(std::min<std::size_t>(rows_, SheetRowLimit)),
          blockCols_(std::min<std::size_t>(cols_, SheetColLimit)) {}

    // The file workbook `book` is saved to.
    std::string FileName(std::size_t book) const { return books_ == 1 ? path_ : NumberedPath(path_, book); }

    // Adds every workbook with its worksheets, then fills them one
    // worksheet at a time.
    void Fill() {
        server_.SetDisplayAlerts(false);
        server_.SetVisible(false);
        for (std::size_t i = 1; i <= books_; ++i) {
            server_.Workbooks()->Add(WorksheetTemplate);
            for (std::size_t j = 1; j < sheets_; ++j) server_.Worksheets()->Add();
        }
        firstCell_ = Ascii16(CellName(1, 1));
        lastCell_ = Ascii16(CellName(int(blockRows_), int(blockCols_)));
        for (std::size_t i = 1; i <= books_; ++i) {
            for (std::size_t j = 1; j <= sheets_; ++j) {
                FillWorksheet(i, j);
                ExcelExportStep filled;
                filled.kind = ExcelExportStep::Kind::WorksheetFilled;
                filled.workbook = i;
                filled.worksheet = j;
                Report(std::move(filled));
            }
            // Nothing more goes into workbook i: the server may write it out
            // now instead of holding every workbook until the saves.
            server_.WorkbookComplete(static_cast<std::int32_t>(i), FileName(i));
        }
    }

    // Saves the workbooks in order; the first that fails ends the saving.
    void Save() {
        for (std::size_t i = 1; i <= books_; ++i) {
            const std::string fileName = FileName(i);
            server_.Workbooks(static_cast<std::int32_t>(i))->SaveAs(fileName);
            ExcelExportStep saved;
            saved.kind = ExcelExportStep::Kind::WorkbookSaved;
            saved.workbook = i;
            saved.path = fileName;
            saved.rows = std::min<std::size_t>(rows_ - (i - 1) * SheetRowLimit, SheetRowLimit);
            saved.cols = cols_;
            Report(std::move(saved));
        }
        outcome_.Saved = true;
    }

    const ExcelExportOutcome& Outcome() const { return outcome_; }

private:
    // The grid's texts for the next piece of worksheet `sheet` of workbook
    // `book`, from the block's row `from` (0-based) on, in UTF-16; a text
    // longer than a cell holds is cut and counted.
    BlockArray ReadPiece(std::size_t book, std::size_t sheet, std::size_t from) {
        BlockArray block(blockRows_ - from, blockCols_);
        const std::size_t row0 = (book - 1) * SheetRowLimit;
        const std::size_t col0 = (sheet - 1) * SheetColLimit;
        std::size_t kept = block.Rows();
        for (std::size_t r = from; r < from + block.Rows() && row0 + r < rows_; ++r) {
            if (r > from && block.TextUnits() >= PieceTextUnits) {
                kept = r - from;
                break;
            }
            if (r % RowsBetweenReports == 0) ReportRowsRead(book, sheet);
            ++rowsDone_;
            for (std::size_t k = 0; k < blockCols_ && col0 + k < cols_; ++k) {
                const std::string text = grid_.Cell(row0 + r, col0 + k);
                if (grid_.Utf8()) {
                    bool cut = false;
                    const std::u16string units = Utf8ToUtf16(text, CellCharLimit, &cut);
                    if (cut) ++outcome_.CutCells;
                    block.Put(r - from + 1, k + 1, units);
                    continue;
                }
                // Windows-1251 is one byte per character.
                std::size_t size = text.size();
                if (size > CellCharLimit) {
                    size = CellCharLimit;
                    ++outcome_.CutCells;
                }
                const auto room = block.Put(r - from + 1, k + 1, size);
                for (std::size_t c = 0; c < size; ++c) room[c] = AnsiCharToUnicode(static_cast<unsigned char>(text[c]));
            }
        }
        block.KeepRows(kept);
        return block;
    }

    // Names the worksheet, formats its block as text, then puts the block's
    // values in, piece by piece: each step through objects fetched afresh.
    void FillWorksheet(std::size_t book, std::size_t sheet) {
        const auto i = static_cast<std::int32_t>(book);
        const auto j = static_cast<std::int32_t>(sheet);
        server_.Worksheets(j)->Select();
        // The table's name made a legal one, its number kept whole.
        server_.Workbooks(i)->Worksheets(j)->SetName(LegalSheetName(AnsiToUtf16(baseName_), AnsiToUtf16(std::to_string(sheet))));
        server_.Workbooks(i)->Worksheets(j)->Range(firstCell_, lastCell_)->Select();
        server_.Selection()->SetNumberFormat(u"@");
        server_.Workbooks(i)->Worksheets(j)->Range(u"A1")->Select();
        current_ = server_.Workbooks(i)->WorkSheets(j);
        for (std::size_t from = 0; from < blockRows_;) {
            const BlockArray piece = ReadPiece(book, sheet, from);
            const bool whole = from == 0 && piece.Rows() == blockRows_;
            const std::u16string first = whole ? firstCell_ : Ascii16(CellName(int(from + 1), 1));
            const std::u16string last = whole ? lastCell_ : Ascii16(CellName(int(from + piece.Rows()), int(blockCols_)));
            current_->Range(first, last)->SetValue(piece);
            from += piece.Rows();
        }
    }

    // Tells how many rows were read; a cancel ends the export here.
    void ReportRowsRead(std::size_t book, std::size_t sheet) const {
        if (!progress_) return;
        const std::string step = "worksheet " + std::to_string(sheet) + " of workbook " + std::to_string(book);
        ReportProgress(progress_, {rowsDone_, std::uint64_t(rows_) * sheets_, step});
    }

    void Report(ExcelExportStep step) {
        step.done = ++stepsDone_;
        step.total = books_ * sheets_ + books_;
        if (steps_) steps_(step);
    }

    const GridSource& grid_;
    const std::string& baseName_;
    const std::string& path_;
    ExcelApplication& server_;
    const std::function<void(const ExcelExportStep&)>& steps_;
    const ExportProgressSink& progress_;
    std::uint64_t rowsDone_ = 0;
    const std::size_t rows_, cols_;
    const std::size_t books_, sheets_;
    const std::size_t blockRows_, blockCols_;
    std::u16string firstCell_, lastCell_;
    std::size_t stepsDone_ = 0;
    // The worksheet filled last, held until the export ends.
    std::unique_ptr<ExcelWorksheet> current_;
    ExcelExportOutcome outcome_;
};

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
    const std::string limit = std::to_string(CellCharLimit);
    if (cutCells == 1)
        return "1 cell was longer than " + limit + " characters, the most an Excel cell can hold; " +
               "the workbook keeps its first " + limit + " characters.";
    return std::to_string(cutCells) + " cells were longer than " + limit +
           " characters, the most an Excel cell can hold; the workbook keeps the first " + limit +
           " characters of each.";
}

ExcelExportOutcome ExportGridToExcel(const GridSource& grid, const std::string& baseName, const std::string& path,
                                     const ExcelExportOptions& options) {
    std::optional<WorkbookServer> builtIn;
    // Every target is refused or accepted before the server starts.
    const std::size_t books = BlocksOf(grid.RowCount(), SheetRowLimit);
    try {
        for (std::size_t i = 1; i <= books; ++i)
            CheckOutputTarget(books == 1 ? path : NumberedPath(path, i), options.Output);
    } catch (const std::runtime_error& e) {
        throw AsSaveError(e);
    }
    ExcelApplication& server = options.Server != nullptr ? *options.Server : builtIn.emplace(options.Output);
    GridExport run(grid, baseName, path, server, options);

    // The server quits however the export ends. A failure while filling
    // comes first, then one of quitting, then one of saving (the workbooks
    // saved before it stay).
    std::exception_ptr fillFailure, saveFailure, quitFailure;
    try {
        run.Fill();
    } catch (...) {
        fillFailure = std::current_exception();
    }
    if (!fillFailure) {
        try {
            run.Save();
        } catch (...) {
            saveFailure = std::current_exception();
        }
    }
    try {
        server.Quit();
    } catch (...) {
        quitFailure = std::current_exception();
    }
    for (const std::exception_ptr& failure : {fillFailure, quitFailure, saveFailure})
        if (failure) std::rethrow_exception(failure);
    return run.Outcome();
}

}  // namespace qelm

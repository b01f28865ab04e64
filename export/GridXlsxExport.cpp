#include "GridXlsxExport.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <stdexcept>

#include "AnsiText.h"
#include "ClassicNumbers.h"
#include "ExportProgress.h"
#include "FileError.h"
#include "QuietStderr.h"
#include "UniqueSheetNames.h"
#include "Workbook.h"

namespace qelm {

namespace {

// Rows written between two reports of how far the export has come.
constexpr std::uint64_t RowsBetweenReports = 4096;

std::size_t BlocksOf(std::size_t count, std::size_t blockSize) {
    return std::max<std::size_t>(1, count / blockSize + (count % blockSize != 0 ? 1 : 0));
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

struct FreeWorkbook {
    void operator()(lxw_workbook* book) const { lxw_workbook_free(book); }  // never saved: nothing written
};

class GridXlsxWriter {
public:
    GridXlsxWriter(const GridSource& grid, const std::string& path, const GridXlsxOptions& options)
        : numbers_(),
          grid_(grid),
          options_(options),
          file_(path, options.Output),
          rows_(grid.RowCount()),
          cols_(grid.ColCount()),
          sheetRows_(std::max<std::uint32_t>(options.SheetRows, 1)),
          sheetCols_(std::max<std::uint32_t>(options.SheetCols, 1)),
          rowBlocks_(BlocksOf(rows_, sheetRows_)),
          colBlocks_(BlocksOf(cols_, sheetCols_)) {
        // The worksheets' rows wait in temporary files beside the target, so
        // that a full disk there shows up while writing, not in /tmp.
        tmpdir_ = FolderOf(path);
        lxw_workbook_options opts{};
        opts.constant_memory = LXW_TRUE;
        opts.tmpdir = tmpdir_.data();
        opts.use_zip64 = LXW_TRUE;
        {
            const QuietStderr quiet;
            book_.reset(workbook_new_opt(file_.TempPath().c_str(), &opts));
        }
        if (!book_) throw FileError("Cannot create file", path, errno ? errno : ENOMEM);
        // Text cells, as the Excel 97-2003 export formats its worksheets.
        text_ = workbook_add_format(book_.get());
        format_set_num_format(text_, "@");
    }

    GridXlsxOutcome Write(const std::string& baseName) {
        const std::string name = AnsiToUtf8(baseName);
        GridXlsxOutcome outcome;
        UniqueSheetNames names;
        const std::uint64_t total = std::uint64_t(rows_) * colBlocks_;
        std::uint64_t done = 0;
        const auto report = [&] { ReportProgress(options_.Progress, {done, total, {}}); };
        for (std::size_t rb = 0; rb < rowBlocks_; ++rb) {
            const std::size_t row0 = rb * sheetRows_, rowEnd = std::min(rows_, row0 + sheetRows_);
            for (std::size_t cb = 0; cb < colBlocks_; ++cb) {
                const std::size_t col0 = cb * sheetCols_, colEnd = std::min(cols_, col0 + sheetCols_);
                const std::string sheetName = names.Make(name, unsigned(outcome.Sheets.size() + 1));
                lxw_worksheet* sheet;
                {
                    const QuietStderr quiet;  // a temporary file that cannot be made
                    sheet = workbook_add_worksheet(book_.get(), sheetName.c_str());
                }
                if (!sheet) throw std::runtime_error("Cannot add the worksheet \"" + sheetName + "\" to the workbook.");
                outcome.Sheets.push_back(sheetName);
                if (colEnd > col0)
                    Check(worksheet_set_column(sheet, 0, lxw_col_t(colEnd - col0 - 1), LXW_DEF_COL_WIDTH, text_));
                for (std::size_t r = row0; r < rowEnd; ++r) {
                    if ((r - row0) % RowsBetweenReports == 0) report();
                    for (std::size_t c = col0; c < colEnd; ++c) {
                        const std::string cell = grid_.Cell(r, c);
                        if (cell.empty()) continue;
                        // Windows-1251 is one character per byte.
                        std::string_view text = cell;
                        if (text.size() > CellCharLimit) {
                            text = text.substr(0, CellCharLimit);
                            ++outcome.CutCells;
                        }
                        utf8_ = AnsiToUtf8(text);
                        Check(worksheet_write_string(sheet, lxw_row_t(r - row0), lxw_col_t(c - col0), utf8_.c_str(),
                                                     text_));
                    }
                    ++done;
                }
            }
        }
        report();
        Close();
        return outcome;
    }

private:
    void Close() {
        errno = 0;
        lxw_workbook* book = book_.release();  // workbook_close frees it whatever happens
        lxw_error rc;
        int err;
        {
            const QuietStderr quiet;
            rc = workbook_close(book);
            err = errno;
        }
        if (rc != LXW_NO_ERROR) {
            if (err != 0) throw FileError("Cannot write file", file_.Path(), err);
            throw FileError("Cannot write file", file_.Path(), lxw_strerror(rc));
        }
        file_.Commit();
    }

    void Check(lxw_error rc) const {
        if (rc != LXW_NO_ERROR)
            throw std::runtime_error("Cannot write the workbook \"" + file_.Path() + "\": " + lxw_strerror(rc));
    }

    // First made, last gone: every number the library prints has a decimal point.
    ClassicNumbers numbers_;
    const GridSource& grid_;
    const GridXlsxOptions& options_;
    AtomicFile file_;
    std::string tmpdir_;
    std::unique_ptr<lxw_workbook, FreeWorkbook> book_;
    lxw_format* text_ = nullptr;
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

#include "XlsxExport.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "ClassicNumbers.h"
#include "CsvExport.h"
#include "FileError.h"
#include "QuietStderr.h"
#include "UniqueSheetNames.h"

namespace qelm {

std::string_view CutToUtf16Units(std::string_view utf8, std::size_t units, bool& cut) {
    cut = false;
    if (utf8.size() <= units) return utf8;  // bytes are never fewer than units
    std::size_t used = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        const std::size_t need = len == 4 ? 2 : 1;  // a character beyond U+FFFF takes a surrogate pair
        if (used + need > units) {
            cut = true;
            return utf8.substr(0, i);
        }
        used += need;
        i += len;
    }
    return utf8;
}

namespace {

// Days from 1970-01-01 to 1899-12-30, the day before Excel's day 1 (its 1900
// date system, in which the serial number counts days from 1899-12-30 for
// every date from 1900-03-01 on).
constexpr double ExcelEpochDays = 25569.0;
// 1900-03-01 00:00:00 in 1/65536 s since 1970: the first moment whose serial
// number Excel shows as the right date.
constexpr std::int64_t FirstExcelMoment = -2203891200LL * 65536;

struct WorkbookHandle {
    WorkbookHandle() = default;
    WorkbookHandle(const WorkbookHandle&) = delete;
    WorkbookHandle& operator=(const WorkbookHandle&) = delete;
    ~WorkbookHandle() {
        if (book) lxw_workbook_free(book);  // never saved: the temporary file is removed
    }
    lxw_workbook* book = nullptr;
};

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

class XlsxWriter final : public TableWriter {
public:
    XlsxWriter(const std::string& path, const OutputOptions& output, const XlsxOptions& options)
        : file_(path, output), rowsPerSheet_(std::max<std::uint32_t>(options.SheetRows, 2)) {
        // The worksheets' rows wait in temporary files beside the target, so
        // that a full disk there shows up while writing, not in /tmp.
        tmpdir_ = FolderOf(path);
        lxw_workbook_options opts{};
        opts.constant_memory = LXW_TRUE;
        opts.tmpdir = tmpdir_.data();
        opts.use_zip64 = LXW_TRUE;
        {
            const QuietStderr quiet;
            book_.book = workbook_new_opt(file_.TempPath().c_str(), &opts);
        }
        if (!book_.book) throw FileError("Cannot create file", path, errno ? errno : ENOMEM);
        header_ = workbook_add_format(book_.book);
        format_set_bold(header_);
        date_ = workbook_add_format(book_.book);
        format_set_num_format(date_, "yyyy-mm-dd hh:mm:ss");
    }

    void Start(const std::vector<TableSchema>&) override {}

    void BeginTable(const TableSchema& table, TableReport& report) override {
        table_ = &table;
        report_ = &report;
        const std::size_t columns = table.Fields.size() + 1 + TailColumns(table).size();
        if (columns > WorksheetColumns)
            report.Add({std::string(ColumnsCutWarning), 0,
                        std::to_string(columns - WorksheetColumns) + " columns from \"" +
                            table.Fields[WorksheetColumns - 2].Name + "\" on"});
        part_ = 0;
        NewSheet();
    }

    void WriteRecord(const TypedRecord& record) override {
        if (row_ == rowsPerSheet_) NewSheet();
        const std::size_t n = record.Fields.size();
        for (std::size_t i = 0; i < n; ++i) Cell(ColumnOf(i), record.Fields[i], record.Number, i);
        Cell(ColumnOf(n), record.Trailer, record.Number, n);
        TailValues(*table_, record, tail_);
        for (std::size_t k = 0; k < tail_.size(); ++k) Cell(ColumnOf(n + 1 + k), tail_[k], record.Number, n);
        ++row_;
        ++report_->RowsWritten;
    }

    void EndTable() override {}

    void Finish() override {
        errno = 0;
        lxw_workbook* book = book_.book;
        book_.book = nullptr;  // workbook_close frees it whatever happens
        lxw_error rc;
        int err;
        {
            const QuietStderr quiet;
            rc = workbook_close(book);
            err = errno;
        }
        errno = err;
        if (rc != LXW_NO_ERROR) {
            if (errno != 0) throw FileError("Cannot write file", file_.Path(), errno);
            throw FileError("Cannot write file", file_.Path(), lxw_strerror(rc));
        }
        file_.Commit();
        files_.push_back(file_.Path());
    }

    std::vector<std::string> Files() const override { return files_; }

private:
    // The column of field i, or past the last column when the sheet has no room.
    static lxw_col_t ColumnOf(std::size_t i) {
        return i < WorksheetColumns ? static_cast<lxw_col_t>(i) : static_cast<lxw_col_t>(WorksheetColumns);
    }

    void NewSheet() {
        ++part_;
        const std::string name = names_.Make(table_->Name, part_);
        {
            const QuietStderr quiet;  // a temporary file that cannot be made
            sheet_ = workbook_add_worksheet(book_.book, name.c_str());
        }
        if (!sheet_) throw std::runtime_error("Cannot add the worksheet \"" + name + "\" to the workbook.");
        row_ = 0;
        std::size_t col = 0;
        const auto head = [&](const std::string& text) {
            if (col < WorksheetColumns)
                Check(worksheet_write_string(sheet_, 0, static_cast<lxw_col_t>(col), text.c_str(), header_));
            ++col;
        };
        for (const ExportColumn& c : table_->Fields) head(c.Name);
        head(table_->Trailer.Name);
        for (const ExportColumn* c : TailColumns(*table_)) head(c->Name);
        row_ = 1;
    }

    void Cell(lxw_col_t col, const FieldValue& v, std::uint64_t record, std::size_t field) {
        if (col >= WorksheetColumns) return;
        switch (v.Type) {
            case ValueType::Null: return;
            case ValueType::Integer:
                Check(worksheet_write_number(sheet_, row_, col, static_cast<double>(v.Integer), nullptr));
                return;
            case ValueType::Text: {
                bool cut = false;
                const std::string_view text = CutToUtf16Units(v.Text, CellTextUnits, cut);
                if (cut) {
                    const ExportColumn& c = field < table_->Fields.size() ? table_->Fields[field] : table_->Trailer;
                    report_->Add({std::string(TextCutWarning), record, c.Name});
                }
                if (text.empty()) return;
                scratch_.assign(text);
                Check(worksheet_write_string(sheet_, row_, col, scratch_.c_str(), nullptr));
                return;
            }
            case ValueType::DateTime:
                if (v.Integer >= FirstExcelMoment) {
                    const double serial = ExcelEpochDays + static_cast<double>(v.Integer) / (65536.0 * 86400.0);
                    Check(worksheet_write_number(sheet_, row_, col, serial, date_));
                    return;
                }
                scratch_.clear();
                if (AppendIsoDateTime(scratch_, v.Integer))
                    Check(worksheet_write_string(sheet_, row_, col, scratch_.c_str(), nullptr));
                return;
            case ValueType::Bytes:
                if (v.Raw.empty()) return;
                scratch_.clear();
                AppendHexBytes(scratch_, v.Raw);
                Check(worksheet_write_string(sheet_, row_, col, scratch_.c_str(), nullptr));
                return;
        }
    }

    void Check(lxw_error rc) const {
        if (rc != LXW_NO_ERROR)
            throw std::runtime_error("Cannot write the workbook \"" + file_.Path() + "\": " + lxw_strerror(rc));
    }

    // First made, last gone: every number the library prints, from the first
    // cell to the workbook's close, has a decimal point. The writer is used
    // on the one thread that made it.
    ClassicNumbers numbers_;
    AtomicFile file_;
    std::string tmpdir_;
    WorkbookHandle book_;
    lxw_format* header_ = nullptr;
    lxw_format* date_ = nullptr;
    std::uint32_t rowsPerSheet_;
    UniqueSheetNames names_;
    const TableSchema* table_ = nullptr;
    TableReport* report_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    unsigned part_ = 0;
    lxw_row_t row_ = 0;
    std::string scratch_;
    std::vector<FieldValue> tail_;  // the values after the trailer, record by record
    std::vector<std::string> files_;
};

}  // namespace

std::unique_ptr<TableWriter> MakeXlsxWriter(const std::string& path, const OutputOptions& output,
                                            const XlsxOptions& options) {
    return std::make_unique<XlsxWriter>(path, output, options);
}

}  // namespace qelm

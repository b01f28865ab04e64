/*
 * Streams tables into an xlsx workbook through the TableWriter calls. BeginTable warns about
 * columns past the last worksheet column and opens a first sheet with a header row. WriteRecord
 * adds a row per record and opens a continuation sheet once rowsPerSheet_ rows are used; EndTable
 * closes the sheet, and Finish commits the file and records its path. Cell maps each value's type
 * to a number, a date serial or a text, and CutToUtf16Units trims texts that are too long on a
 * character boundary.
 */
#include "XlsxExport.h"

#include <algorithm>

#include "CsvExport.h"
#include "UniqueSheetNames.h"

namespace qelm {

std::string_view CutToUtf16Units(std::string_view utf8, std::size_t units, bool& cut) {
    cut = false;
    if (utf8.size() <= units) return utf8;  // bytes are never fewer than units
    std::size_t used = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        // The sequence length comes from the lead byte. For "aé😀" with units 3, the sequence is 1
        // + 2 + 4 = 7 bytes, so the loop runs: "a" and "é" use 1 unit each, and the emoji needs 2,
        // which makes 4 > 3, so "aé" is returned and cut is set.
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

using Style = XlsxWorkbook::Style;

class XlsxWriter final : public TableWriter {
public:
    XlsxWriter(const std::string& path, const OutputOptions& output, const XlsxOptions& options)
        : book_(path, output, options.Workbook), rowsPerSheet_(std::max<std::uint32_t>(options.SheetRows, 2)) {}

    void Start(const std::vector<TableSchema>&) override {}

    void BeginTable(const TableSchema& table, TableReport& report) override {
        table_ = &table;
        report_ = &report;
        // The data fields, the trailer column, then the tail columns.
        const std::size_t columns = table.Fields.size() + 1 + TailColumns(table).size();
        if (columns > WorksheetColumns)
            report.Add({std::string(ColumnsCutWarning), 0,
                        std::to_string(columns - WorksheetColumns) + " columns from \"" +
                            table.Fields[WorksheetColumns - 2].Name + "\" on"});
        // With part_ at 0, NewSheet does not end a sheet; EndTable has already ended the last
        // table's sheet.
        part_ = 0;
        NewSheet();
    }

    void WriteRecord(const TypedRecord& record) override {
        if (row_ == rowsPerSheet_) NewSheet();
        book_.BeginRow(row_);
        const std::size_t n = record.Fields.size();
        for (std::size_t i = 0; i < n; ++i) Cell(i, record.Fields[i], record.Number, i);
        Cell(n, record.Trailer, record.Number, n);
        TailValues(*table_, record, tail_);
        // Tail values pass the trailer's field index, so a cut warning for them names the trailer
        // column.
        for (std::size_t k = 0; k < tail_.size(); ++k) Cell(n + 1 + k, tail_[k], record.Number, n);
        book_.EndRow();
        ++row_;
        ++report_->RowsWritten;
    }

    void EndTable() override { book_.EndSheet(); }

    void Finish() override {
        book_.Commit();
        // The path is recorded only after a successful commit.
        files_.push_back(book_.Path());
    }

    std::vector<std::string> Files() const override { return files_; }

private:
    void NewSheet() {
        if (part_ > 0) book_.EndSheet();
        ++part_;
        // The name is unique in the workbook and is derived from the table name and the part
        // number.
        book_.BeginSheet(names_.Make(table_->Name, part_));
        book_.BeginRow(0);
        std::uint32_t col = 0;
        const auto head = [&](const std::string& text) {
            // Header cells past the last column are skipped, but col still counts them.
            if (col < WorksheetColumns) book_.Text(col, text, Style::Header);
            ++col;
        };
        for (const ExportColumn& c : table_->Fields) head(c.Name);
        head(table_->Trailer.Name);
        for (const ExportColumn* c : TailColumns(*table_)) head(c->Name);
        book_.EndRow();
        row_ = 1;
    }

    // Column `col`'s cell; nothing past a worksheet's last column.
    void Cell(std::size_t column, const FieldValue& v, std::uint64_t record, std::size_t field) {
        if (column >= WorksheetColumns) return;
        const auto col = static_cast<std::uint32_t>(column);
        switch (v.Type) {
            case ValueType::Null: return;
            case ValueType::Integer: book_.Number(col, v.Integer); return;
            case ValueType::Text: {
                bool cut = false;
                const std::string_view text = CutToUtf16Units(v.Text, CellTextUnits, cut);
                if (cut) {
                    const ExportColumn& c = field < table_->Fields.size() ? table_->Fields[field] : table_->Trailer;
                    report_->Add({std::string(TextCutWarning), record, c.Name});
                }
                book_.Text(col, text);
                return;
            }
            case ValueType::DateTime:
                // One day is 65536 * 86400 units, so 12:00 on 1970-01-02 gives 25569 + 1.5 =
                // 25570.5.
                if (v.Integer >= FirstExcelMoment) {
                    const double serial = ExcelEpochDays + static_cast<double>(v.Integer) / (65536.0 * 86400.0);
                    book_.Number(col, serial, Style::DateTime);
                    return;
                }
                scratch_.clear();
                // Earlier moments become ISO text; if AppendIsoDateTime returns false, the cell is
                // left empty.
                if (AppendIsoDateTime(scratch_, v.Integer)) book_.Text(col, scratch_);
                return;
            case ValueType::Bytes:
                scratch_.clear();
                AppendHexBytes(scratch_, v.Raw);
                book_.Text(col, scratch_);
                return;
        }
    }

    XlsxWorkbook book_;
    std::uint32_t rowsPerSheet_;
    UniqueSheetNames names_;
    const TableSchema* table_ = nullptr;
    TableReport* report_ = nullptr;
    // The sheet number within the current table, starting at 1.
    unsigned part_ = 0;
    // The next row of the current sheet; row 0 is the header.
    std::uint32_t row_ = 0;
    std::string scratch_;
    std::vector<FieldValue> tail_;
    std::vector<std::string> files_;
};

}  // namespace

std::unique_ptr<TableWriter> MakeXlsxWriter(const std::string& path, const OutputOptions& output,
                                            const XlsxOptions& options) {
    return std::make_unique<XlsxWriter>(path, output, options);
}

}  // namespace qelm

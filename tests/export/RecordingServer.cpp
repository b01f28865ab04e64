#include "RecordingServer.h"

namespace qelm::exporttest {

namespace {

std::string Narrow(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) out += c < 0x80 ? char(c) : '?';
    return out;
}

class RecRange final : public ExcelRange {
public:
    // `serial` is the number the call that created this range was given, and every call on the
    // range is logged with it as target.
    RecRange(RecordingServer& s, int serial) : s_(s), serial_(serial) {}
    void Select() override { s_.Record(Op::Select, Kind::Method, "", serial_, false); }
    void SetNumberFormat(std::u16string_view f) override { s_.Record(Op::Range_NumberFormat, Kind::Put, Narrow(f), serial_, false); }
    // The call is logged as "rows x cols", so a 3-by-2 block is logged as "3x2"; its elements are
    // then copied row by row with 1-based indices.
    void SetValue(const BlockArray& block) override {
        s_.Record(Op::Range_Value, Kind::Put, std::to_string(block.Rows()) + "x" + std::to_string(block.Cols()), serial_, false);
        RecordedBlock copy{block.Rows(), block.Cols(), {}};
        for (std::size_t r = 1; r <= block.Rows(); ++r)
            for (std::size_t c = 1; c <= block.Cols(); ++c) {
                const auto e = block.At(r, c);
                // An absent element stays nullopt, which keeps an empty cell apart from an empty
                // text; a present one is copied into an owned string, so the record stays valid
                // after SetValue returns.
                copy.elements.push_back(e ? std::optional<std::u16string>(std::u16string(*e)) : std::nullopt);
            }
        s_.blocks.push_back(std::move(copy));
    }

private:
    RecordingServer& s_;
    int serial_;
};

class RecSheet final : public ExcelWorksheet {
public:
    RecSheet(RecordingServer& s, int serial) : s_(s), serial_(serial) {}
    void Select() override { s_.Record(Op::Select, Kind::Method, "", serial_, false); }
    void SetName(std::u16string_view name) override { s_.Record(Op::Worksheet_Name, Kind::Put, Narrow(name), serial_, false); }
    // Both cell names are logged, joined by "|".
    std::unique_ptr<ExcelRange> Range(std::u16string_view a, std::u16string_view b) override {
        return std::make_unique<RecRange>(s_, s_.Record(Op::Worksheet_Range, Kind::Get, Narrow(a) + "|" + Narrow(b), serial_, true));
    }
    std::unique_ptr<ExcelRange> Range(std::u16string_view a) override {
        return std::make_unique<RecRange>(s_, s_.Record(Op::Worksheet_RangeOfCell, Kind::Get, Narrow(a), serial_, true));
    }

private:
    RecordingServer& s_;
    int serial_;
};

class RecSheets final : public ExcelWorksheets {
public:
    RecSheets(RecordingServer& s, int serial) : s_(s), serial_(serial) {}
    void Add() override { s_.Record(Op::Worksheets_Add, Kind::Method, "", serial_, false); }

private:
    RecordingServer& s_;
    int serial_;
};

class RecBook final : public ExcelWorkbook {
public:
    RecBook(RecordingServer& s, int serial) : s_(s), serial_(serial) {}
    std::unique_ptr<ExcelWorksheet> Worksheets(std::int32_t j) override {
        return std::make_unique<RecSheet>(s_, s_.Record(Op::Workbook_Worksheets, Kind::Get, std::to_string(j), serial_, true));
    }
    // This differs from Worksheets only in spelling, and each spelling has its own Op, so the log
    // shows which one was called.
    std::unique_ptr<ExcelWorksheet> WorkSheets(std::int32_t j) override {
        return std::make_unique<RecSheet>(s_, s_.Record(Op::Workbook_WorkSheets, Kind::Get, std::to_string(j), serial_, true));
    }
    void SaveAs(const std::string& path) override { s_.Record(Op::Workbook_SaveAs, Kind::Method, path, serial_, false); }

private:
    RecordingServer& s_;
    int serial_;
};

class RecBooks final : public ExcelWorkbooks {
public:
    RecBooks(RecordingServer& s, int serial) : s_(s), serial_(serial) {}
    void Add(std::int16_t kind) override { s_.Record(Op::Workbooks_Add, Kind::Method, std::to_string(kind), serial_, false); }

private:
    RecordingServer& s_;
    int serial_;
};

}  // namespace

// The fallback "?" is returned only for a value outside the listed enumerators.
const char* NameOf(Op op) {
    switch (op) {
        case Op::Application_DisplayAlerts: return "Application_DisplayAlerts";
        case Op::Application_Visible: return "Application_Visible";
        case Op::Application_Workbooks: return "Application_Workbooks";
        case Op::Workbooks_Add: return "Workbooks_Add";
        case Op::Application_Worksheets: return "Application_Worksheets";
        case Op::Worksheets_Add: return "Worksheets_Add";
        case Op::Application_WorksheetsItem: return "Application_WorksheetsItem";
        case Op::Select: return "Select";
        case Op::Application_WorkbooksItem: return "Application_WorkbooksItem";
        case Op::Workbook_Worksheets: return "Workbook_Worksheets";
        case Op::Worksheet_Name: return "Worksheet_Name";
        case Op::Worksheet_Range: return "Worksheet_Range";
        case Op::Application_Selection: return "Application_Selection";
        case Op::Range_NumberFormat: return "Range_NumberFormat";
        case Op::Worksheet_RangeOfCell: return "Worksheet_RangeOfCell";
        case Op::Workbook_WorkSheets: return "Workbook_WorkSheets";
        case Op::Range_Value: return "Range_Value";
        case Op::Workbook_SaveAs: return "Workbook_SaveAs";
        case Op::Application_Quit: return "Application_Quit";
    }
    return "?";
}

// The serial is assigned before failAt runs, but counted and logged only after it, so a throwing
// failAt leaves the call unlogged and its number free for the next call. With nextSerial_ at 5, a
// call that hands out an object gets result 5 and nextSerial_ becomes 6; any other call returns
// -1.
int RecordingServer::Record(Op op, Kind kind, std::string args, int target, bool handsOut) {
    Call call{op, kind, std::move(args), target, handsOut ? nextSerial_ : -1};
    if (failAt) failAt(call);
    if (handsOut) ++nextSerial_;
    calls.push_back(call);
    return call.result;
}

std::unique_ptr<ExcelWorkbooks> RecordingServer::Workbooks() {
    // Calls on the application object itself are logged with target 0.
    return std::make_unique<RecBooks>(*this, Record(Op::Application_Workbooks, Kind::Get, "", 0, true));
}
std::unique_ptr<ExcelWorkbook> RecordingServer::Workbooks(std::int32_t i) {
    return std::make_unique<RecBook>(*this, Record(Op::Application_WorkbooksItem, Kind::Get, std::to_string(i), 0, true));
}
std::unique_ptr<ExcelWorksheets> RecordingServer::Worksheets() {
    return std::make_unique<RecSheets>(*this, Record(Op::Application_Worksheets, Kind::Get, "", 0, true));
}
std::unique_ptr<ExcelWorksheet> RecordingServer::Worksheets(std::int32_t j) {
    return std::make_unique<RecSheet>(*this, Record(Op::Application_WorksheetsItem, Kind::Get, std::to_string(j), 0, true));
}
std::unique_ptr<ExcelRange> RecordingServer::Selection() {
    return std::make_unique<RecRange>(*this, Record(Op::Application_Selection, Kind::Get, "", 0, true));
}

}  // namespace qelm::exporttest

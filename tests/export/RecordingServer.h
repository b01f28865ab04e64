#pragma once
// An automation server that only records: every call with the member it
// calls, its kind, its arguments, the object it was made on and the object
// it handed out. Each object handed out gets a
// serial number of its own, so a test can tell a fresh object from a reused
// one. It can be told to fail at a call.
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ExcelAutomation.h"

namespace qelm::exporttest {

// The automation members the export calls, named object_member, in the
// order they first appear in an export.
enum class Op {
    Application_DisplayAlerts = 1,
    Application_Visible,
    Application_Workbooks,       // Workbooks, no index
    Workbooks_Add,
    Application_Worksheets,      // Worksheets of the active workbook, no index
    Worksheets_Add,
    Application_WorksheetsItem,  // Worksheets(j) of the active workbook
    Select,                      // of a worksheet or a range
    Application_WorkbooksItem,   // Workbooks(i)
    Workbook_Worksheets,         // Worksheets(j)
    Worksheet_Name,
    Worksheet_Range,             // Range(first, last)
    Application_Selection,
    Range_NumberFormat,
    Worksheet_RangeOfCell,       // Range(cell)
    Workbook_WorkSheets,         // Worksheets(j) by its other spelling
    Range_Value,
    Workbook_SaveAs,
    Application_Quit,
};
const char* NameOf(Op op);
inline void PrintTo(Op op, std::ostream* out) { *out << NameOf(op); }

enum class Kind { Put, Get, Method };

struct Call {
    Op op;
    Kind kind;
    std::string args;     // as text: "false", "-4167", "3", "A1|IV65536", "@", a path, "" for none
    int target;           // serial of the object called on; 0 is the application
    int result;           // serial of the object handed out, -1 for none
};

// A copy of one Value block.
struct RecordedBlock {
    std::size_t rows = 0, cols = 0;
    std::vector<std::optional<std::u16string>> elements;  // row by row
    const std::optional<std::u16string>& At(std::size_t row, std::size_t col) const {  // from 1
        return elements.at((row - 1) * cols + (col - 1));
    }
};

class RecordingServer final : public ExcelApplication {
public:
    std::vector<Call> calls;
    std::vector<RecordedBlock> blocks;
    // Called before each call is recorded, with the call; may throw.
    std::function<void(const Call&)> failAt;

    void SetDisplayAlerts(bool on) override {
        Record(Op::Application_DisplayAlerts, Kind::Put, on ? "true" : "false", 0, false);
    }
    void SetVisible(bool on) override { Record(Op::Application_Visible, Kind::Put, on ? "true" : "false", 0, false); }
    std::unique_ptr<ExcelWorkbooks> Workbooks() override;
    std::unique_ptr<ExcelWorkbook> Workbooks(std::int32_t index) override;
    std::unique_ptr<ExcelWorksheets> Worksheets() override;
    std::unique_ptr<ExcelWorksheet> Worksheets(std::int32_t index) override;
    std::unique_ptr<ExcelRange> Selection() override;
    void Quit() override { Record(Op::Application_Quit, Kind::Method, "", 0, false); }

    // Records the call; returns the serial of the object it hands out.
    int Record(Op op, Kind kind, std::string args, int target, bool handsOut);

private:
    int nextSerial_ = 1;
};

}  // namespace qelm::exporttest

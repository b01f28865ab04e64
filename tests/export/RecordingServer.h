#pragma once
// An automation server that only records: every call with its number in
// the table of automation calls, its kind, its arguments, the object it
// was made on and the object it handed out. Each object handed out gets a
// serial number of its own, so a test can tell a fresh object from a reused
// one. It can be told to fail at a call.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ExcelAutomation.h"

namespace qelm::exporttest {

enum class Kind { Put, Get, Method };

struct Call {
    int number;           // 1 to 19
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

    void SetDisplayAlerts(bool on) override { Record(1, Kind::Put, on ? "true" : "false", 0, false); }
    void SetVisible(bool on) override { Record(2, Kind::Put, on ? "true" : "false", 0, false); }
    std::unique_ptr<ExcelWorkbooks> Workbooks() override;
    std::unique_ptr<ExcelWorkbook> Workbooks(std::int32_t index) override;
    std::unique_ptr<ExcelWorksheets> Worksheets() override;
    std::unique_ptr<ExcelWorksheet> Worksheets(std::int32_t index) override;
    std::unique_ptr<ExcelRange> Selection() override;
    void Quit() override { Record(19, Kind::Method, "", 0, false); }

    // Records the call; returns the serial of the object it hands out.
    int Record(int number, Kind kind, std::string args, int target, bool handsOut);

private:
    int nextSerial_ = 1;
};

}  // namespace qelm::exporttest

#pragma once
// The built-in workbook server: the program's own implementation of the
// automation interface. It keeps its workbooks in memory and writes each
// one as an Excel 97-2003 workbook when it is saved.
//
// It behaves as the export expects of an automation server: a new workbook
// holds one worksheet and becomes the active one; worksheets are counted
// from 1 in the order they were added; Select on a range makes it the
// selection; worksheet names follow the rules of Excel (at most 31
// characters, none of : \ / ? * [ ], not empty, not beginning or ending with
// an apostrophe, unique in the workbook regardless of case).
//
// A saved file appears whole or not at all (AtomicFile): a save that fails
// leaves whatever was at the target before.
#include <memory>

#include "AtomicFile.h"
#include "ExcelAutomation.h"

namespace qelm {

struct ServerState;

class WorkbookServer final : public ExcelApplication {
public:
    // Saves go through AtomicFile with `output`'s rules.
    explicit WorkbookServer(const OutputOptions& output = {});
    ~WorkbookServer() override;
    WorkbookServer(const WorkbookServer&) = delete;
    WorkbookServer& operator=(const WorkbookServer&) = delete;

    void SetDisplayAlerts(bool on) override;
    void SetVisible(bool on) override;
    std::unique_ptr<ExcelWorkbooks> Workbooks() override;
    std::unique_ptr<ExcelWorkbook> Workbooks(std::int32_t index) override;
    std::unique_ptr<ExcelWorksheets> Worksheets() override;
    std::unique_ptr<ExcelWorksheet> Worksheets(std::int32_t index) override;
    std::unique_ptr<ExcelRange> Selection() override;
    void Quit() override;
    // Writes the workbook out into a temporary file beside `fileName` and
    // lets its cells go; its SaveAs(fileName) then renames that file into
    // place. Quitting before the save removes it.
    void WorkbookComplete(std::int32_t index, const std::string& fileName) override;

private:
    std::shared_ptr<ServerState> state_;
};

}  // namespace qelm

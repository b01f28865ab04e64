#include "ExportCommands.h"

#include <cstdio>
#include <stdexcept>

#include "AnsiText.h"
#include "Command.h"
#include "Database.h"
#include "DecodedTableSource.h"
#include "ExcelExport.h"
#include "ProgressLine.h"
#include "RawExport.h"
#include "TableGrid.h"
#include "Workbook.h"

namespace qelm::cli {

int RunRaw(const std::vector<std::string>& args) {
    const ParsedArgs a = ParseArgs(args, {}, 3);
    Database db;
    OpenDatabase(db, a.positional[0]);
    const Table& table = RequireTable(db, a.positional[1]);
    ProgressLine line("raw");
    OutputOptions output;
    output.Database = db.Pages.Source();
    RawExportTable(
        db, table.Name(), a.positional[2],
        [&](std::size_t written, std::size_t total) {
            line.Show(written, total, "page " + std::to_string(written) + " of " + std::to_string(total));
        },
        output);
    return 0;
}

int RunXls(const std::vector<std::string>& args) {
    const ParsedArgs a = ParseArgs(args, {}, 3);
    Database db;
    OpenDatabase(db, a.positional[0]);
    const Table& table = RequireTable(db, a.positional[1]);
    // The rows are decoded while the workbooks are filled, a workbook's
    // rows at a time; a cell keeps one character more than a workbook's
    // cell holds, so that a longer text is still cut and counted.
    const DecodedTableSource source(db, table, SheetRowLimit, std::size_t(CellCharLimit) + 1);
    std::vector<std::string> written;
    ExcelExportOutcome outcome;
    {
        ProgressLine line("xls");
        ExcelExportOptions options;
        options.output.Database = db.Pages.Source();
        options.progress = [&](const ExcelExportStep& step) {
            if (step.kind == ExcelExportStep::Kind::WorkbookSaved) {
                written.push_back(step.path);
                line.Show(step.done, step.total, "saved " + step.path);
            } else {
                line.Show(step.done, step.total,
                          "worksheet " + std::to_string(step.worksheet) + " of workbook " + std::to_string(step.workbook));
            }
        };
        outcome = ExportGridToExcel(source, table.Name(), a.positional[2], options);
    }
    for (const std::string& path : written) std::printf("%s\n", path.c_str());
    if (outcome.cutCells > 0) std::fprintf(stderr, "qelmdump: %s\n", CutCellsMessage(outcome.cutCells).c_str());
    return 0;
}

}  // namespace qelm::cli

#include "ExportCommands.h"

#include <cstdio>
#include <stdexcept>

#include "AnsiText.h"
#include "Command.h"
#include "Database.h"
#include "ExcelExport.h"
#include "ProgressLine.h"
#include "RawExport.h"
#include "TableGrid.h"
#include "WorkbookServer.h"

namespace qelm::cli {

int RunRaw(const std::vector<std::string>& args) {
    const ParsedArgs a = ParseArgs(args, {}, 3);
    Database db;
    OpenDatabase(db, a.positional[0]);
    const Table& table = RequireTable(db, a.positional[1]);
    ProgressLine line("raw");
    RawExportTable(db, table.Name(), a.positional[2], [&](std::size_t written, std::size_t total) {
        line.Show(written, total, "page " + std::to_string(written) + " of " + std::to_string(total));
    });
    return 0;
}

int RunXls(const std::vector<std::string>& args) {
    const ParsedArgs a = ParseArgs(args, {}, 3);
    Database db;
    OpenDatabase(db, a.positional[0]);
    const Table& table = RequireTable(db, a.positional[1]);
    const GridText grid = BuildTableGrid(db, table);
    const TableGridSource source(grid);
    std::vector<std::string> written;
    ExcelExportOutcome outcome;
    {
        ProgressLine line("xls");
        WorkbookServer server;
        outcome = ExportGridToExcel(source, table.Name(), a.positional[2], server,
                                    [&](std::size_t done, std::size_t total, const std::string& step) {
                                        if (step.rfind("saved ", 0) == 0) written.push_back(step.substr(6));
                                        line.Show(done, total, step);
                                    });
    }
    for (const std::string& path : written) std::printf("%s\n", path.c_str());
    if (outcome.cutCells > 0) std::fprintf(stderr, "qelmdump: %s\n", CutCellsMessage(outcome.cutCells).c_str());
    return 0;
}

}  // namespace qelm::cli

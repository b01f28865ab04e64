#include "ExportCommands.h"

#include <cstdio>
#include <limits>
#include <stdexcept>

#include "AnsiText.h"
#include "Arguments.h"
#include "Command.h"
#include "Database.h"
#include "DecodedTableSource.h"
#include "ExcelExport.h"
#include "ProgressLine.h"
#include "RawExport.h"
#include "TableGrid.h"
#include "Workbook.h"

namespace qelm::cli {

namespace {

// FILE TABLE OUT, the arguments of both commands.
struct TableExportArgs {
    std::string file, table, out;
};

TableExportArgs ParseTableExport(const std::vector<std::string>& args) {
    TableExportArgs a;
    Arguments().Positional("FILE", a.file).Positional("TABLE", a.table).Positional("OUT", a.out).Parse(args);
    return a;
}

}  // namespace

int RunRaw(const std::vector<std::string>& args) {
    const TableExportArgs a = ParseTableExport(args);
    Database db;
    OpenDatabase(db, a.file);
    const Table& table = RequireTable(db, a.table);
    ProgressLine line("raw");
    OutputOptions output;
    output.Database = db.Pages.Source();
    RawExportTable(
        db, table.Name(), a.out,
        [&](const ExportProgress& p) {
            line.Show(p.Done, p.Total, "page " + std::to_string(p.Done) + " of " + std::to_string(p.Total));
            return true;
        },
        output);
    return 0;
}

int RunXls(const std::vector<std::string>& args) {
    const TableExportArgs a = ParseTableExport(args);
    Database db;
    OpenDatabase(db, a.file);
    const Table& table = RequireTable(db, a.table);
    // The rows are decoded while the workbooks are filled; a cell keeps one
    // character more than a workbook's cell holds, so that a longer text is
    // still cut and counted. A grid of one worksheet's columns is read once,
    // in order: it is decoded a few megabytes at a time, so that memory does
    // not follow the table's texts. A wider one is read again for each
    // worksheet: a workbook's rows stay decoded.
    const bool oneSheet = table.Fields.size() + 2 <= SheetColLimit;
    constexpr std::size_t BlockRows = 4096, BlockBytes = std::size_t{8} << 20;
    const DecodedTableSource source(db, table, oneSheet ? BlockRows : SheetRowLimit, std::size_t(CellCharLimit) + 1,
                                    oneSheet ? BlockBytes : std::numeric_limits<std::size_t>::max());
    std::vector<std::string> written;
    ExcelExportOutcome outcome;
    {
        ProgressLine line("xls");
        ExcelExportOptions options;
        options.Output.Database = db.Pages.Source();
        options.Progress = line.Sink();
        options.Steps = [&](const ExcelExportStep& step) {
            if (step.kind == ExcelExportStep::Kind::WorkbookSaved) written.push_back(step.path);
        };
        outcome = ExportGridToExcel(source, table.Name(), a.out, options);
    }
    PrintWrittenFiles(written);
    if (outcome.CutCells > 0) std::fprintf(stderr, "qelmdump: %s\n", CutCellsMessage(outcome.CutCells).c_str());
    return 0;
}

}  // namespace qelm::cli

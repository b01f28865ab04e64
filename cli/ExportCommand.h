#pragma once
// qelmdump export: every table (or the tables chosen) of a database into an
// SQLite database, an xlsx workbook, or a folder of csv or json files.
#include <string>
#include <string_view>
#include <vector>

namespace qelm {
struct Provenance;
}

namespace qelm::cli {

int RunExport(const std::vector<std::string>& args);

// The shared parts of the commands that take many sources: --jobs N (0 when
// not given), and who ran what for the manifest.
unsigned ParseJobs(const std::string& text);
struct Provenance CommandProvenance(std::string_view command, const std::vector<std::string>& args);

// The usage line and the help, their formats read from the table of formats.
std::string_view ExportUsage();
std::string_view ExportHelp();

}  // namespace qelm::cli

#pragma once
// qelmdump export: every table (or the tables chosen) of a database into an
// SQLite database, an xlsx workbook, or a folder of csv or json files.
#include <string>
#include <string_view>
#include <vector>

#include "Manifest.h"
#include "SourceSet.h"

namespace qelm::cli {
class Arguments;
}

namespace qelm::cli {

int RunExport(const std::vector<std::string>& args);

// What the commands that take many sources (export, timeline) read alike:
// FILE... OUT, --overwrite, --recovered, --recursive, --jobs N and the
// manifest's --case, --examiner and --note.
struct SourcesArgs {
    bool overwrite = false;
    bool recovered = false;
    bool recursive = false;
    std::string jobs;
    std::string caseId, examiner, note;
    std::vector<std::string> files;
    std::string out;

    // Adds them to `arguments`, FILE... OUT as the last positional ones.
    Arguments& AddTo(Arguments& arguments);
    // --jobs N: 0 when not given.
    unsigned Jobs() const;
    // Who ran `command` with `args`, with the case, the examiner and the note.
    Provenance MakeProvenance(std::string_view command, const std::vector<std::string>& args) const;
    // The sources FILE... name; none found is an error.
    SourceSet Sources() const;
};

// The usage line and the help, their formats read from the table of formats.
std::string_view ExportUsage();
std::string_view ExportHelp();

}  // namespace qelm::cli

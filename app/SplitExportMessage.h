#pragma once
// What the user is told after an Excel export that the grid's size split
// into several workbooks: the file they asked for does not exist, the data
// is in numbered files beside it.
#include <QString>
#include <string>
#include <vector>

// `paths`: the workbooks written, in order, as file system paths (at least
// one). Names the folder, the first and the last file and their number.
QString SplitExportMessage(const std::vector<std::string>& paths);

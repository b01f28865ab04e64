#pragma once
// How every export tells how far it has come and learns that its user
// cancelled it: the whole-database exports, the grid's workbooks and the raw
// pages alike. The export calls its sink at each step with the units done
// and the units in all; the sink's false cancels the export, which then
// throws ExportCancelled having removed whatever it had begun, so nothing of
// it is left behind.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string_view>

namespace qelm {

struct ExportProgress {
    std::uint64_t Done = 0;   // units written (records, rows or pages) so far
    std::uint64_t Total = 0;  // units to write in all
    // What is being written now, in words (UTF-8): a table's name, a
    // worksheet; empty when there is nothing to name.
    std::string_view Step;
};

// Returns false to cancel the export.
using ExportProgressSink = std::function<bool(const ExportProgress&)>;

struct ExportCancelled : std::runtime_error {
    ExportCancelled() : std::runtime_error("The export was cancelled.") {}
};

// Tells `sink` (when there is one) of `progress`; throws ExportCancelled
// when it answers false.
inline void ReportProgress(const ExportProgressSink& sink, const ExportProgress& progress) {
    if (sink && !sink(progress)) throw ExportCancelled();
}

}  // namespace qelm

#pragma once
// The one progress line of every qelmdump command on stderr, rewritten in
// place; only when stderr is a terminal, so that scripts and logs get no
// carriage returns.
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>

#include "ExportProgress.h"

namespace qelm::cli {

class ProgressLine {
public:
    explicit ProgressLine(const char* command);
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    ~ProgressLine();

    void Show(std::size_t done, std::size_t total, const std::string& what);
    // An export's progress sink that shows each step on the line and never
    // cancels.
    ExportProgressSink Sink();
    // The sources read so far by jobs side by side, shown one job at a
    // time; never cancels.
    std::function<bool(std::size_t done, std::size_t total)> SourcesSink();

private:
    const char* command_;
    bool shown_;
    bool drawn_ = false;
    unsigned lastPercent_ = 0;
    std::mutex sources_;  // one job shows at a time
};

}  // namespace qelm::cli

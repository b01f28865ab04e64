/*
 * Keeps one progress line on stderr when stderr is a terminal. Show redraws it in place with a
 * carriage return and an erase-to-end escape, and the destructor ends it with a newline once it
 * has been drawn. Both sinks feed Show; the sources sink does so under a mutex.
 */
#include "ProgressLine.h"

#include <unistd.h>

#include <cstdio>

#include "ControlEscape.h"

namespace qelm::cli {

ProgressLine::ProgressLine(const char* command) : command_(command), shown_(::isatty(STDERR_FILENO) == 1) {}

ProgressLine::~ProgressLine() {
    if (drawn_) std::fputc('\n', stderr);
}

void ProgressLine::Show(std::size_t done, std::size_t total, const std::string& what) {
    if (!shown_) return;
    const unsigned percent = total == 0 ? 100u : unsigned(done * 100 / total);
    // Skips redraws that change nothing: 500 of 1000 twice with no step prints once. The call with
    // done == total draws even when the percent is unchanged, and a total of 0 reads as 100%.
    if (drawn_ && percent == lastPercent_ && done != total && what.empty()) return;
    lastPercent_ = percent;
    std::fprintf(stderr, "\r\033[Kqelmdump %s: %3u%% %s", command_, percent, ControlsEscaped(what).c_str());
    std::fflush(stderr);
    drawn_ = true;
}

ExportProgressSink ProgressLine::Sink() {
    return [this](const ExportProgress& p) {
        Show(p.Done, p.Total, std::string(p.Step));
        return true;
    };
}

std::function<bool(std::size_t, std::size_t)> ProgressLine::SourcesSink() {
    return [this](std::size_t done, std::size_t total) {
        const std::lock_guard lock(sources_);
        Show(done, total, "sources");
        return true;
    };
}

}  // namespace qelm::cli

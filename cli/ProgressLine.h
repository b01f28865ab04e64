#pragma once
// A progress line on stderr, rewritten in place; only when stderr is a
// terminal, so that scripts and logs get no carriage returns.
#include <cstddef>
#include <string>

namespace qelm::cli {

class ProgressLine {
public:
    explicit ProgressLine(const char* command);
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    ~ProgressLine();

    void Show(std::size_t done, std::size_t total, const std::string& what);

private:
    const char* command_;
    bool shown_;
    bool drawn_ = false;
    unsigned lastPercent_ = 0;
};

}  // namespace qelm::cli

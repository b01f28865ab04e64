#pragma once
// What an export running beside the window shares with it: how far the
// export has come and whether the user has cancelled it. The export's
// thread reports; the window's thread reads the progress and cancels.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>

class ExportControl {
public:
    // Called on the export's thread at each report, before it is answered
    // (a test holds an export there, or cancels it at a chosen point).
    using Seam = std::function<void(ExportControl&, std::uint64_t done, std::uint64_t total)>;

    explicit ExportControl(Seam seam = {}) : seam_(std::move(seam)) {}
    ExportControl(const ExportControl&) = delete;
    ExportControl& operator=(const ExportControl&) = delete;

    // The export's thread: `done` of `total` units are written. False once
    // the export is cancelled: the export then ends, removing what it began.
    bool Report(std::uint64_t done, std::uint64_t total) {
        done_.store(done, std::memory_order_relaxed);
        total_.store(total, std::memory_order_relaxed);
        if (seam_) seam_(*this, done, total);
        return !Cancelled();
    }

    void Cancel() { cancelled_.store(true); }
    bool Cancelled() const { return cancelled_.load(); }

    // How far the export has come, from 0 to 1.
    double Fraction() const {
        const std::uint64_t total = total_.load(std::memory_order_relaxed);
        if (total == 0) return 0;
        return std::min(1.0, static_cast<double>(done_.load(std::memory_order_relaxed)) / static_cast<double>(total));
    }

private:
    const Seam seam_;
    std::atomic<std::uint64_t> done_{0};
    std::atomic<std::uint64_t> total_{0};
    std::atomic<bool> cancelled_{false};
};

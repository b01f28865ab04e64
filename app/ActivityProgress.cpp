/*
 * Keeps the running activities in the order begun and shows the fraction of the last one on the
 * bar. A timer redraws it, and once none is left the bar hides and the timer stops.
 */
#include "ActivityProgress.h"

#include <QProgressBar>
#include <QTimer>
#include <algorithm>

ActivityProgress::ActivityProgress(QProgressBar* bar, int intervalMs, QObject* parent)
    : QObject(parent), bar_(bar), timer_(new QTimer(this)) {
    timer_->setInterval(intervalMs);
    connect(timer_, &QTimer::timeout, this, &ActivityProgress::Show);
}

void ActivityProgress::Begin(const void* activity, std::function<double()> fraction) {
    End(activity);
    running_.emplace_back(activity, std::move(fraction));
    Show();
    bar_->show();
    timer_->start();
}

void ActivityProgress::End(const void* activity) {
    const auto it = std::find_if(running_.begin(), running_.end(), [&](const auto& r) { return r.first == activity; });
    if (it == running_.end()) return;
    running_.erase(it);
    if (!running_.empty()) {
        Show();
        return;
    }
    timer_->stop();
    bar_->hide();
}

void ActivityProgress::Show() {
    if (running_.empty()) return;
    // The fraction is clamped to 0..1, then scaled and truncated: 0.4237 shows 423 of 1000, and
    // 1.3 shows 1000.
    bar_->setValue(static_cast<int>(std::clamp(running_.back().second(), 0.0, 1.0) * 1000));
}

#pragma once
// The window's one progress bar, shared by the activities that run beside
// it (a display measuring its columns, a sort, an export): it shows while
// any of them runs, with the progress of the one begun last, so the end of
// one never hides the progress of another still running.
#include <QObject>
#include <functional>
#include <utility>
#include <vector>

class QProgressBar;
class QTimer;

class ActivityProgress final : public QObject {
    Q_OBJECT
public:
    // `bar` counts from 0 to 1000; it is read every `intervalMs`.
    ActivityProgress(QProgressBar* bar, int intervalMs, QObject* parent);

    // `activity` (any address that names it) has begun; `fraction` tells
    // how far it has come, from 0 to 1, read on the window's thread.
    void Begin(const void* activity, std::function<double()> fraction);
    // `activity` has ended (nothing when it had not begun).
    void End(const void* activity);

private:
    void Show();

    QProgressBar* bar_;
    QTimer* timer_;
    std::vector<std::pair<const void*, std::function<double()>>> running_;  // in the order begun
};

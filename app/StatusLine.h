#pragma once
// The status line in the bottom row of the window, between the grid's export
// button and "Закрыть": two lines of small text over the window's gradient.
// The first tells about the shown table (its record count, the current
// record, and the deleted records found when they are shown); the second the
// last thing the window has to say that needs no box: an export's result, a
// damaged file, a recent file that is gone. A text wider than the line is
// cut with an ellipsis; the whole of both lines shows in the tooltip.
#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>

class TStatusLine final : public QWidget {
    Q_OBJECT
public:
    explicit TStatusLine(QWidget* parent = nullptr);

    // The shown table: its record count, or none while no table is shown.
    void SetRecords(std::optional<std::uint64_t> count);
    // The current record's number as the grid shows it (column 0), or none.
    void SetPosition(std::optional<std::uint64_t> record);
    // The deleted records found in the shown table, while they are shown.
    void SetDeleted(std::optional<std::uint64_t> count);
    // The message line; an empty text clears it.
    void SetMessage(const QString& text);

    // The two lines as they read in full.
    QString TableLine() const;
    QString Message() const { return FMessage; }

    // "4 722 834": digits grouped by three with a no-break space, the way
    // the Russian locale writes a count.
    static QString Count(std::uint64_t n);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Changed();

    std::optional<std::uint64_t> FRecords, FPosition, FDeleted;
    QString FMessage;
};

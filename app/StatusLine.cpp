/*
 * Keeps the status line's optional counts and its message. Each setter stores its value and calls
 * Changed, which rebuilds the tooltip and schedules a repaint. paintEvent draws TableLine above
 * the message, each cut in the middle to the widget's width.
 */
#include "StatusLine.h"

#include <QFontMetrics>
#include <QPainter>

TStatusLine::TStatusLine(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

QString TStatusLine::Count(std::uint64_t n) {
    QString digits = QString::number(n);
    // Inserts a space every three digits, counting from the right: 4722834 has 7 digits, so spaces
    // go in at 4 and then at 1; the test at > 0 keeps one from leading.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, QChar(0x00A0));
    return digits;
}

void TStatusLine::SetRecords(std::optional<std::uint64_t> count) {
    FRecords = count;
    Changed();
}

void TStatusLine::SetPosition(std::optional<std::uint64_t> record) {
    FPosition = record;
    Changed();
}

void TStatusLine::SetDeleted(std::optional<std::uint64_t> count) {
    FDeleted = count;
    Changed();
}

void TStatusLine::SetMessage(const QString& text) {
    FMessage = text;
    Changed();
}

QString TStatusLine::TableLine() const {
    QStringList parts;
    if (FRecords) parts << QStringLiteral("Записей: %1").arg(Count(*FRecords));
    if (FPosition) parts << QStringLiteral("строка %1").arg(Count(*FPosition));
    if (FDeleted) parts << QStringLiteral("удалённых: %1").arg(Count(*FDeleted));
    return parts.join(QStringLiteral(", "));
}

void TStatusLine::Changed() {
    const QString table = TableLine();
    // The tooltip is whichever line has text, or both on two lines.
    setToolTip(FMessage.isEmpty() ? table : table.isEmpty() ? FMessage : table + u'\n' + FMessage);
    update();
}

void TStatusLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics fm(font());
    // In a box shorter than two lines, top stays at 0 instead of going above the widget.
    const int lineHeight = fm.height();
    // Both lines centred in the box as a block; the table line on top.
    const int top = std::max(0, (height() - 2 * lineHeight) / 2);
    const QString lines[] = {TableLine(), FMessage};
    for (int i = 0; i < 2; ++i) {
        const QString shown = fm.elidedText(lines[i], Qt::ElideMiddle, width());
        p.drawText(QRect(0, top + i * lineHeight, width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   shown);
    }
}

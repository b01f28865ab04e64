/*
 * Draws a caption wrapped at blanks into whole lines, first as one or two copies shifted one pixel
 * in the palette's light or dark colour and then in the text colour on top. ShownText removes
 * accelerator ampersands wherever the caption is measured or read. Each setter repaints only when
 * its value changes.
 */
#include "Label3D.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPalette>

namespace {

// The text as shown: "&x" shows x (underlined), "&&" shows one ampersand.
QString ShownText(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    // An ampersand is skipped and the character after it kept, so "&&" keeps one; a lone ampersand
    // at the end is dropped by the break. "A&&B&" gives "A&B".
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            if (++i == text.size()) break;
        }
        shown += text[i];
    }
    return shown;
}

}  // namespace

TLabel3D::TLabel3D(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    // The widget does not claim to cover its box, because a transparent label leaves the parent's
    // painting showing around the letters.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TLabel3D::SetCaption(const QString& caption) {
    if (caption == FCaption) return;
    FCaption = caption;
    update();
}

void TLabel3D::SetCaptionStyle(TCaptionStyle style) {
    if (style == FCaptionStyle) return;
    FCaptionStyle = style;
    update();
}

void TLabel3D::SetShowAccelChar(bool show) {
    if (show == FShowAccelChar) return;
    FShowAccelChar = show;
    update();
}

QString TLabel3D::DrawnText() const { return FShowAccelChar ? ShownText(FCaption) : FCaption; }

void TLabel3D::SetTransparent(bool transparent) {
    if (transparent == FTransparent) return;
    FTransparent = transparent;
    update();
}

QStringList TLabel3D::WrappedLines(int width) const {
    const QFontMetrics fm(font());
    // Widths are measured on the text as drawn, so ampersands take no room, while the lines
    // returned keep them for drawing.
    const auto shown = [this](const QString& text) { return FShowAccelChar ? ShownText(text) : text; };
    QStringList lines;
    for (const QString& paragraph : FCaption.split(u'\n')) {
        QString line;
        for (const QString& word : paragraph.split(u' ', Qt::SkipEmptyParts)) {
            const QString candidate = line.isEmpty() ? word : line + u' ' + word;
            // The first word of a line is taken whatever its width, so a too-wide word never
            // leaves an empty line before it.
            if (line.isEmpty() || fm.horizontalAdvance(shown(candidate)) <= width) {
                line = candidate;
            } else {
                lines << line;
                line = word;
            }
        }
        // An empty paragraph, as between two line breaks, still gives one empty line.
        lines << line;
    }
    return lines;
}

QSize TLabel3D::sizeHint() const {
    const QFontMetrics fm(font());
    // One unwrapped line of the drawn text, two pixels wider and one taller than the font measures
    // it.
    return {fm.horizontalAdvance(DrawnText()) + 2, fm.height() + 1};
}

void TLabel3D::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The one-pixel shifted copies can reach past the box; the clip keeps them inside it.
    p.setClipRect(rect());
    if (!FTransparent) p.fillRect(rect(), palette().color(QPalette::Window));
    if (FCaption.isEmpty()) return;
    p.setFont(font());

    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);
    const QColor text =
        isEnabled() ? palette().color(QPalette::WindowText) : palette().color(QPalette::Disabled, QPalette::Text);

    const QStringList lines = WrappedLines(width());
    const int lineHeight = QFontMetrics(font()).height();
    const int mnemonic = FShowAccelChar ? Qt::TextShowMnemonic : 0;
    auto drawAt = [&](int dx, int dy, const QColor& colour) {
        p.setPen(colour);
        int y = 0;
        for (const QString& line : lines) {
            // Only whole lines show, the first one always (cut at the box).
            if (y > 0 && y + lineHeight > height()) break;
            // Each line's rectangle starts at the copy's offset and is two pixels wider than the
            // box, so only the clip cuts a line short.
            p.drawText(QRect(dx, y + dy, width() + 2, lineHeight),
                       Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | mnemonic, line);
            y += lineHeight;
        }
    };
    // The light copy sits on the side the light falls on: lower right for a
    // recessed caption, upper left for a raised one; the heavy styles add a
    // dark copy on the other side.
    switch (FCaptionStyle) {
    case csNone:
        break;
    case csRaised:
        drawAt(-1, -1, light);
        break;
    case csHeavyRaised:
        drawAt(-1, -1, light);
        drawAt(1, 1, dark);
        break;
    case csRecessed:
        drawAt(1, 1, light);
        break;
    case csHeavyRecessed:
        drawAt(-1, -1, dark);
        drawAt(1, 1, light);
        break;
    }
    // The text itself is drawn last, over the light and dark copies.
    drawAt(0, 0, text);
}

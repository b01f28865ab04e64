/*
 * A self-drawn push button: a face of solid bands that flips its gradient while held down, a
 * rounded border, a hover frame, a dotted focus rectangle and a centred caption with its mnemonic.
 * The enter and leave events set `FMouseInside`, which the painting reads for the hover frame.
 * Return or Enter holds the button down on press and clicks it on release, through `FEnterDown`;
 * losing the focus in between cancels that press.
 */
#include "xpButton.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "XPGraphUtil.h"

TxpButton::TxpButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
}

TxpButton::TxpButton(const QString& caption, QWidget* parent) : TxpButton(parent) { setText(caption); }

QSize TxpButton::sizeHint() const {
    const QFontMetrics fm(font());
    // The caption's width plus 16 pixels of padding, and a height of no less than 23.
    return {fm.horizontalAdvance(text()) + 16, std::max(fm.height() + 10, 23)};
}

void TxpButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect box = rect();
    // Below 3 pixels the inset face and the border have no room.
    if (box.width() < 3 || box.height() < 3) return;

    // Face: light at the top; held down it runs the other way, dark at the
    // top like the window's background.
    const QRect face = box.adjusted(1, 1, -1, -1);
    // One band per two rows, capped at 255 to fit the `quint8` count. A 23-pixel button has a
    // 21-row face: 10 bands of 2 rows, and the 1 row left over at the bottom gets the first
    // colour.
    const int bands = std::min(face.height() / 2, 255);
    if (isDown())
        FillBandedGradient(p, face, GradientLight, GradientDark, 1, quint8(bands));
    else
        FillBandedGradient(p, face, GradientDark, GradientLight, 1, quint8(bands));

    p.setRenderHint(QPainter::Antialiasing, true);
    // The hover frame shows only on an enabled button that is not held down.
    if (isEnabled() && FMouseInside && !isDown()) {
        p.setPen(QPen(HotColor(), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(box).adjusted(2, 2, -2, -2), 2, 2);
    }
    p.setPen(QPen(isEnabled() ? BorderColor() : QColor(0xC9, 0xC7, 0xBA), 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the 1-pixel antialiased line on the outermost pixels rather than
    // across the widget's edge.
    p.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    p.setRenderHint(QPainter::Antialiasing, false);

    if (hasFocus()) {
        QPen dotted(QColor(0, 0, 0), 1, Qt::DotLine);
        p.setPen(dotted);
        p.drawRect(box.adjusted(3, 3, -4, -4));
    }

    p.setFont(font());
    p.setPen(isEnabled() ? palette().color(QPalette::ButtonText) : QColor(0xA1, 0xA1, 0x92));
    // While held down, the caption moves 1 pixel right and down.
    const QRect textBox = isDown() ? box.translated(1, 1) : box;
    p.drawText(textBox, Qt::AlignCenter | Qt::TextShowMnemonic | Qt::TextSingleLine, text());
}

void TxpButton::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Auto-repeats are ignored, so holding Enter clicks once; Space is left to the base class.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !event->isAutoRepeat()) {
        FEnterDown = true;
        setDown(true);
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void TxpButton::keyReleaseEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !event->isAutoRepeat()) {
        event->accept();
        // Clicks only when this button saw the press, so an Enter pressed elsewhere and released
        // here does nothing.
        if (FEnterDown) {
            FEnterDown = false;
            setDown(false);
            click();
        }
        return;
    }
    QAbstractButton::keyReleaseEvent(event);
}

void TxpButton::enterEvent(QEnterEvent* event) {
    FMouseInside = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TxpButton::leaveEvent(QEvent* event) {
    FMouseInside = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TxpButton::focusOutEvent(QFocusEvent* event) {
    // Leaving the button with Enter still held cancels that press.
    if (FEnterDown) {
        FEnterDown = false;
        setDown(false);
    }
    QAbstractButton::focusOutEvent(event);
}

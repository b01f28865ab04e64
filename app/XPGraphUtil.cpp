#include "XPGraphUtil.h"

#include <QPainter>
#include <algorithm>

int BandChannel(int from, int to, int index, int bandCount) {
    // from + index * (to - from) / den as one fraction; its numerator lies
    // between from * den and to * den, so it is never negative and halves
    // round up, away from zero.
    const int den = bandCount - 1;
    const int num = from * den + index * (to - from);
    return (2 * num + den) / (2 * den);
}

void FillBandedGradient(QPainter& canvas, const QRect& rect, QColor first, QColor second, quint8 style,
                        quint8 bandCount) {
    if (rect.isEmpty()) return;
    const QColor end = first.toRgb();
    const QColor start = second.toRgb();
    if (bandCount <= 1 || style > 1) {
        canvas.fillRect(rect, end);
        return;
    }
    const bool vertical = style == 1;
    // The extent the bands run along: rows for the vertical gradient,
    // columns for the horizontal one.
    const int length = vertical ? rect.height() : rect.width();
    const int bands = std::min<int>(std::max<int>(bandCount, 2), length);
    const int bandSize = length / bands;
    auto strip = [&](int from, int size) {
        return vertical ? QRect(rect.left(), rect.top() + from, rect.width(), size)
                        : QRect(rect.left() + from, rect.top(), size, rect.height());
    };
    if (bands < 2) {
        // A rectangle one row (or column) long holds only band 0.
        canvas.fillRect(rect, start);
        return;
    }
    for (int i = 0; i < bands; ++i) {
        const QColor c(BandChannel(start.red(), end.red(), i, bands), BandChannel(start.green(), end.green(), i, bands),
                       BandChannel(start.blue(), end.blue(), i, bands));
        canvas.fillRect(strip(i * bandSize, bandSize), c);
    }
    const int leftover = length - bands * bandSize;
    if (leftover > 0) canvas.fillRect(strip(length - leftover, leftover), end);
}

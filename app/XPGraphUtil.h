#pragma once
// Drawing helpers shared by the self-drawn controls and the window background.
#include <QColor>
#include <QRect>
#include <QtGlobal>

class QPainter;

// The two colours of the XP look's shading: the window's background runs from
// the dark one at the top to the light one at the bottom, and a button's face
// between the same two.
inline constexpr QColor GradientLight(0xFD, 0xFD, 0xFD);
inline constexpr QColor GradientDark(205, 204, 223);

// Fills `rect` with a gradient made of solid bands, from `second` to `first`.
// Style 1 runs top to bottom: band 0 (at the top) has the second colour, the
// last band the first colour, and the rows that do not make up a whole band
// are left at the bottom and filled with the first colour. Style 0 runs the
// same way across the columns, left to right. Any other style, and a band
// count of 0 or 1, fills the whole rectangle with the first colour.
void FillBandedGradient(QPainter& canvas, const QRect& rect, QColor first, QColor second, quint8 style,
                        quint8 bandCount);

// Channel value of band `index` of `bandCount` bands (at least 2) running from
// `from` to `to` (channel values 0 to 255): from + index * (to - from) /
// (bandCount - 1), rounded to the nearest integer with halves away from zero.
int BandChannel(int from, int to, int index, int bandCount);

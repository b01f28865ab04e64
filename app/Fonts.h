#pragma once
// The fonts of the window: Tahoma where the machine has it (Debian's
// fonts-wine ships one), else the platform's sans-serif.
#include <QFont>

struct TAppFonts {
    QFont Window;  // the window, the tree, the grid and the buttons: 11 pixels
    QFont Label;   // the file name label: 13 pixels, bold
    bool TahomaFound = false;
};

// Registers the Tahoma files with the application's font database on the
// first call (a QGuiApplication must exist) and returns the fonts to use.
// Later calls return the same fonts.
const TAppFonts& RegisterFonts();

// The height of a line of text in `font` as the classic desktop lays text
// out: the font file's Windows ascent and descent (its OS/2 table) at the
// font's size, never less than Qt's own line height. Qt follows the
// typographic metrics instead when the file asks for them, and Tahoma's
// leave out the accents over capitals ("Ё", "Й") and part of the
// descenders: rows spaced by them touch.
int FullLineHeight(const QFont& font);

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

#include "Fonts.h"

#include <QDirIterator>
#include <QFontDatabase>
#include <QStringList>

namespace {

// Font files named tahoma*.ttf (the regular and the bold face) in the
// folders where Debian puts them.
QStringList TahomaFiles() {
    QStringList files;
    const QStringList roots{QStringLiteral("/usr/share/wine/fonts"), QStringLiteral("/usr/share/fonts")};
    for (const QString& root : roots) {
        QDirIterator it(root, {QStringLiteral("tahoma*.ttf"), QStringLiteral("Tahoma*.ttf")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) files << it.next();
        if (!files.isEmpty()) break;
    }
    return files;
}

TAppFonts MakeFonts() {
    TAppFonts fonts;
    QString family;
    for (const QString& file : TahomaFiles()) {
        const int id = QFontDatabase::addApplicationFont(file);
        if (id < 0) continue;
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (families.contains(QStringLiteral("Tahoma"))) family = QStringLiteral("Tahoma");
    }
    fonts.TahomaFound = !family.isEmpty();
    if (family.isEmpty()) {
        QFont sans;
        sans.setStyleHint(QFont::SansSerif);
        family = sans.defaultFamily();
    }
    fonts.Window = QFont(family);
    fonts.Window.setPixelSize(11);
    fonts.Label = QFont(family);
    fonts.Label.setPixelSize(13);
    fonts.Label.setBold(true);
    return fonts;
}

}  // namespace

const TAppFonts& RegisterFonts() {
    static const TAppFonts fonts = MakeFonts();
    return fonts;
}

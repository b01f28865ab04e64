#include "Fonts.h"

#include <QDirIterator>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QRawFont>
#include <QStringList>
#include <QtEndian>
#include <algorithm>

namespace {

// The regular Tahoma file in the folders where Debian puts it. Only the
// regular face is taken: the bold file of fonts-wine (tahomabd.ttf) carries
// the regular outlines with the bold advance widths, so text drawn with it
// is thin and spread apart ("/" 1182 units wide instead of 782), and its
// short line metrics crowd the tree's rows. Bold is made from the regular
// face by Qt instead.
QStringList TahomaFiles() {
    QStringList files;
    const QStringList roots{QStringLiteral("/usr/share/wine/fonts"), QStringLiteral("/usr/share/fonts")};
    for (const QString& root : roots) {
        QDirIterator it(root, {QStringLiteral("tahoma.ttf"), QStringLiteral("Tahoma.ttf")}, QDir::Files,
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

int FullLineHeight(const QFont& font) {
    const int qtHeight = QFontMetrics(font).height();
    const QRawFont raw = QRawFont::fromFont(font);
    // OS/2 table: usWinAscent at byte 74, usWinDescent at 76, big-endian.
    constexpr qsizetype WinAscentAt = 74, WinDescentAt = 76;
    const QByteArray os2 = raw.isValid() ? raw.fontTable("OS/2") : QByteArray();
    if (os2.size() < WinDescentAt + 2 || raw.unitsPerEm() <= 0) return qtHeight;
    const auto* table = reinterpret_cast<const uchar*>(os2.constData());
    const qreal scale = raw.pixelSize() / raw.unitsPerEm();
    const int ascent = qRound(qFromBigEndian<quint16>(table + WinAscentAt) * scale);
    const int descent = qRound(qFromBigEndian<quint16>(table + WinDescentAt) * scale);
    return std::max(qtHeight, ascent + descent);
}

// The window's fonts as drawn: the path label in a bold Tahoma that keeps the
// regular face's letter spacing, tree rows tall enough for their letters, a
// label that shows only whole lines, and the popup menu in the window's font.
#include <QFileInfo>
#include <QFontInfo>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QRawFont>

#include "Fonts.h"
#include "GuiTest.h"
#include "GuiTestMain.h"

using namespace guitest;

namespace {

const QString WineFonts = QStringLiteral("/usr/share/wine/fonts/");
const QString Path = QStringLiteral("/home/user/data/old/qelm_data.00");

// The advance of `text` in a font file, at `pixels`, without the font
// database: loading a file this way registers nothing.
qreal FileAdvance(const QString& file, qreal pixels, const QString& text) {
    const QRawFont raw(file, pixels);
    if (!raw.isValid()) return -1;
    qreal advance = 0;
    for (const QPointF& a : raw.advancesForGlyphIndexes(raw.glyphIndexesForString(text))) advance += a.x();
    return advance;
}

// Dark pixels of `text` drawn in black on white.
int Ink(const QFont& font, const QString& text) {
    QImage image(QFontMetrics(font).horizontalAdvance(text) + 20, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(5, 28, text);
    p.end();
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ink += qGray(image.pixel(x, y)) < 128;
    return ink;
}

QImage Rendered(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

}  // namespace

class Fonts : public QObject {
    Q_OBJECT
private slots:
    void labelIsBoldWithRegularSpacing();
    void treeRowsHoldTheirLetters();
    void labelShowsOnlyWholeLines();
    void popupMenuUsesTheWindowFont();
};

// The bold file of fonts-wine has the regular outlines with bold advances:
// drawn with it, the label is thin and spread apart. Bold made from the
// regular face keeps the regular advances and has more ink.
void Fonts::labelIsBoldWithRegularSpacing() {
    const TAppFonts& fonts = RegisterFonts();
    if (!fonts.TahomaFound) QSKIP("fonts-wine is not installed");
    const qreal regular = FileAdvance(WineFonts + QStringLiteral("tahoma.ttf"), 13, Path);
    QVERIFY(regular > 0);
    const qreal label = QFontMetricsF(fonts.Label).horizontalAdvance(Path);
    QVERIFY2(std::abs(label - regular) <= 0.1 * regular,
             qPrintable(QStringLiteral("label %1, regular face %2").arg(label).arg(regular)));
    const qreal wideBold = FileAdvance(WineFonts + QStringLiteral("tahomabd.ttf"), 13, Path);
    if (wideBold > 0)
        QVERIFY2(label < (regular + wideBold) / 2,
                 qPrintable(QStringLiteral("label %1, wide bold file %2").arg(label).arg(wideBold)));
    // "/" alone: the wide file gives it half as much room again.
    const qreal slash = FileAdvance(WineFonts + QStringLiteral("tahoma.ttf"), 13, QStringLiteral("/"));
    QVERIFY(QFontMetricsF(fonts.Label).horizontalAdvance(u'/') < slash + 1);

    QFont regularFont = fonts.Label;
    regularFont.setBold(false);
    QCOMPARE(QFontInfo(regularFont).family(), QStringLiteral("Tahoma"));
    const int boldInk = Ink(fonts.Label, Path), regularInk = Ink(regularFont, Path);
    QVERIFY2(boldInk > regularInk * 6 / 5, qPrintable(QStringLiteral("bold %1, regular %2").arg(boldInk).arg(regularInk)));
}

// Rows follow one another far enough apart that the letters of one row
// (accents above, descenders below) stay clear of the next.
void Fonts::treeRowsHoldTheirLetters() {
    DatabaseBuilder b;
    // Table names are Windows-1251: "Йgjpqy" and "Ёgjpqy".
    AddIntTable(b, "\xC9gjpqy", 200, 1);
    AddIntTable(b, "\xA8gjpqy", 201, 1);
    Opened opened(b);
    Window& w = opened.w;
    TTreeView* tree = w.form->tree;
    QCOMPARE(tree->font(), RegisterFonts().Window);
    w.Group(QStringLiteral("User Tables"))->setExpanded(true);
    QTreeWidgetItem* first = w.Node(QStringLiteral("User Tables"), QStringLiteral("Ёgjpqy"));
    QTreeWidgetItem* second = w.Node(QStringLiteral("User Tables"), QStringLiteral("Йgjpqy"));
    QVERIFY(first && second);
    const QRect r1 = tree->visualItemRect(first), r2 = tree->visualItemRect(second);
    const int pitch = r2.top() - r1.top();
    const QRect ink = QFontMetrics(tree->font()).tightBoundingRect(QStringLiteral("ЁЙgjpqy"));
    QVERIFY2(pitch >= ink.height() + 2, qPrintable(QStringLiteral("rows %1 apart, letters %2 high").arg(pitch).arg(ink.height())));

    // Drawn: between the two rows' texts a pixel row stays free of ink.
    const QImage image = Rendered(*tree->viewport());
    const int x0 = r1.left() + 4, x1 = std::min(image.width(), r1.left() + 4 + QFontMetrics(tree->font()).horizontalAdvance(first->text(0)));
    auto rowHasInk = [&](int y) {
        for (int x = x0; x < x1; ++x)
            if (qGray(image.pixel(x, y)) < 160) return true;
        return false;
    };
    bool gap = false;
    for (int y = r1.center().y(); y <= r2.center().y() && !gap; ++y) gap = !rowHasInk(y);
    QVERIFY(gap);
}

// A caption broken into two lines in a box with room for one and a half:
// only the first line is drawn, no part of the second.
void Fonts::labelShowsOnlyWholeLines() {
    TLabel3D label;
    label.setFont(RegisterFonts().Label);
    const QFontMetrics fm(label.font());
    const QString first = QStringLiteral("/home/user/My");
    label.resize(fm.horizontalAdvance(first) + 4, fm.height() * 3 / 2);
    label.SetCaption(first + QStringLiteral(" ЁЙ|data/qelm_data.00"));
    QCOMPARE(label.WrappedLines(label.width()).size(), 2);
    const QImage twoLines = Rendered(label);
    label.SetCaption(first);
    const QImage oneLine = Rendered(label);
    QCOMPARE(twoLines, oneLine);
    // However short the box, the first line shows.
    label.resize(label.width(), fm.height() / 2);
    label.SetCaption(first);
    const QImage cut = Rendered(label);
    bool ink = false;
    for (int y = 0; y < cut.height() && !ink; ++y)
        for (int x = 0; x < cut.width() && !ink; ++x) ink = qGray(cut.pixel(x, y)) < 128;
    QVERIFY(ink);
}

void Fonts::popupMenuUsesTheWindowFont() {
    Window w;
    QCOMPARE(w.form->PopupMenu1->font(), w.form->font());
    QCOMPARE(QFontInfo(w.form->PopupMenu1->font()).pixelSize(), 11);
    QCOMPARE(QFontInfo(w.form->PopupMenu1->font()).family(), QFontInfo(w.form->font()).family());
}

QELM_GUI_TEST(Fonts)
#include "test_fonts.moc"

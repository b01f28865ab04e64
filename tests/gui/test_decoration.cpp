// The self-drawn decoration: the banded background gradient, the recessed
// label and the XP-look button.
#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>
#include <cmath>

#include "Fonts.h"
#include "GuiTest.h"
#include "GuiTestMain.h"
#include "Label3D.h"
#include "XPGraphUtil.h"
#include "xpButton.h"

namespace {

const QColor First(0xFD, 0xFD, 0xFD);   // bottom of the window
const QColor Second(205, 204, 223);     // top of the window
const QColor Untouched(255, 0, 255);

// Band i of n from `s` to `e`, worked out in floating point and rounded to
// the nearest integer, halves up (the channels never go negative).
QColor BandColour(QColor s, QColor e, int i, int n) {
    auto channel = [&](int a, int b) { return int(std::floor(a + double(i) * (b - a) / (n - 1) + 0.5)); };
    return {channel(s.red(), e.red()), channel(s.green(), e.green()), channel(s.blue(), e.blue())};
}

QImage Filled(QSize size, const QRect& rect, QColor first, QColor second, int bands) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Untouched);
    QPainter p(&image);
    FillBandedGradient(p, rect, first, second, 1, quint8(bands));
    return image;
}

// The colour of every row of the image (checked at both ends of the row).
QList<QColor> RowColours(const QImage& image) {
    QList<QColor> rows;
    for (int y = 0; y < image.height(); ++y) {
        const QColor left = image.pixelColor(0, y);
        const QColor right = image.pixelColor(image.width() - 1, y);
        rows << (left == right ? left : QColor());
    }
    return rows;
}

// Renders `widget` on a plain background, without antialiasing.
QImage Rendered(QWidget& widget, QColor background) {
    QImage image(widget.size(), QImage::Format_RGB32);
    image.fill(background);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

}  // namespace

class TestDecoration : public QObject {
    Q_OBJECT

private slots:
    void gradientBands_data();
    void gradientBands();
    void gradientRoundsHalvesAwayFromZero();
    void gradientFlatWithFewBands();
    void labelRecessedDrawsHighlightThenText();
    void labelDisabledTextIsGray();
    void labelBreaksOnlyAtBlanks();
    void fileLabelShowsAnAmpersandAsItIs();
    void buttonClicks_data();
    void buttonClicks();
    void buttonPressedFaceIsReversed();
    void fontsTahomaWhereInstalled();
};

// The window's background: rectangle 0,0 to the outer size, band count half
// the client height, at most 255.
void TestDecoration::gradientBands_data() {
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<int>("bands");
    QTest::addColumn<int>("bandHeight");
    QTest::addColumn<int>("leftover");
    QTest::newRow("client 538, outer 565") << QRect(0, 0, 700, 565) << 255 << 2 << 55;
    QTest::newRow("client 400, outer 427") << QRect(0, 0, 700, 427) << 200 << 2 << 27;
    QTest::newRow("more bands than rows") << QRect(0, 0, 30, 7) << 200 << 1 << 0;
    QTest::newRow("rectangle below the top") << QRect(3, 10, 20, 23) << 5 << 4 << 3;
}

void TestDecoration::gradientBands() {
    QFETCH(QRect, rect);
    QFETCH(int, bands);
    QFETCH(int, bandHeight);
    QFETCH(int, leftover);
    const QSize size(rect.right() + 4, rect.bottom() + 4);
    const QImage image = Filled(size, rect, First, Second, bands);
    const int n = std::min(bands, rect.height());
    QCOMPARE(n * bandHeight + leftover, rect.height());
    for (int y = 0; y < size.height(); ++y) {
        QColor expected = Untouched;
        const int row = y - rect.top();
        if (row >= 0 && row < n * bandHeight)
            expected = BandColour(Second, First, row / bandHeight, n);
        else if (row >= n * bandHeight && row < rect.height())
            expected = First;
        QCOMPARE(image.pixelColor(rect.left(), y), expected);
        QCOMPARE(image.pixelColor(rect.right(), y), expected);
        // Nothing left or right of the rectangle.
        if (rect.left() > 0) QCOMPARE(image.pixelColor(rect.left() - 1, y), Untouched);
        QCOMPARE(image.pixelColor(rect.right() + 1, y), Untouched);
    }
    // Band 0 is the second colour, the last band the first.
    QCOMPARE(image.pixelColor(rect.left(), rect.top()), Second);
    QCOMPARE(image.pixelColor(rect.left(), rect.top() + n * bandHeight - 1), First);
}

void TestDecoration::gradientRoundsHalvesAwayFromZero() {
    // 3 bands: the middle band is exactly halfway, 0.5 and 5.5 and 127.5.
    const QImage up = Filled({4, 3}, QRect(0, 0, 4, 3), QColor(1, 255, 0), QColor(0, 0, 255), 3);
    QCOMPARE(up.pixelColor(0, 1), QColor(1, 128, 128));
    const QImage down = Filled({4, 3}, QRect(0, 0, 4, 3), QColor(1, 0, 0), QColor(10, 255, 0), 3);
    QCOMPARE(down.pixelColor(0, 1), QColor(6, 128, 0));
    // With 255 bands of the window's colours, band i is
    // 205 + 48i/254, 204 + 49i/254, 223 + 30i/254, rounded.
    const QImage window = Filled({2, 510}, QRect(0, 0, 2, 510), First, Second, 255);
    for (int i : {0, 1, 2, 3, 127, 128, 200, 253, 254}) {
        const QColor c = window.pixelColor(0, 2 * i);
        QCOMPARE(c.red(), int(std::lround(205 + 48.0 * i / 254)));
        QCOMPARE(c.green(), int(std::lround(204 + 49.0 * i / 254)));
        QCOMPARE(c.blue(), int(std::lround(223 + 30.0 * i / 254)));
    }
}

// A client area under 4 rows gives 0 or 1 bands: one flat first colour.
void TestDecoration::gradientFlatWithFewBands() {
    for (int clientHeight : {0, 1, 2, 3}) {
        const int bands = std::min(clientHeight / 2, 255);
        const QImage image = Filled({700, clientHeight + 27}, QRect(0, 0, 700, clientHeight + 27), First, Second, bands);
        for (const QColor& c : RowColours(image)) QCOMPARE(c, First);
    }
    // An empty rectangle draws nothing.
    const QImage empty = Filled({5, 5}, QRect(2, 2, 0, 3), First, Second, 10);
    for (const QColor& c : RowColours(empty)) QCOMPARE(c, Untouched);
}

// Recessed: the highlight copy one pixel right and down first, then the text
// at its place over it; compared pixel by pixel with the plain caption.
void TestDecoration::labelRecessedDrawsHighlightThenText() {
    TLabel3D label;
    QFont font = label.font();
    font.setPixelSize(16);
    font.setStyleStrategy(QFont::NoAntialias);
    label.setFont(font);
    QPalette palette = label.palette();
    palette.setColor(QPalette::Light, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    label.setPalette(palette);
    label.resize(80, 24);
    label.SetCaption(QStringLiteral("Wq8"));
    QCOMPARE(label.CaptionStyle(), csRecessed);  // the default
    const QColor background(10, 120, 40);
    const QImage recessed = Rendered(label, background);
    label.SetCaptionStyle(csNone);
    const QImage plain = Rendered(label, background);

    int textPixels = 0, highlightPixels = 0;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            const bool text = plain.pixelColor(x, y) == QColor(Qt::black);
            const bool shifted = x > 0 && y > 0 && plain.pixelColor(x - 1, y - 1) == QColor(Qt::black);
            const QColor expected = text ? QColor(Qt::black) : shifted ? QColor(Qt::white) : background;
            QCOMPARE(recessed.pixelColor(x, y), expected);
            textPixels += text;
            highlightPixels += !text && shifted;
        }
    }
    QVERIFY(textPixels > 20);
    QVERIFY(highlightPixels > 10);
}

void TestDecoration::labelDisabledTextIsGray() {
    TLabel3D label;
    QFont font = label.font();
    font.setPixelSize(16);
    font.setStyleStrategy(QFont::NoAntialias);
    label.setFont(font);
    QPalette palette = label.palette();
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(128, 128, 128));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(1, 2, 3));
    label.setPalette(palette);
    label.resize(60, 24);
    label.SetCaption(QStringLiteral("H"));
    label.SetCaptionStyle(csNone);
    label.setEnabled(false);
    const QImage image = Rendered(label, Qt::white);
    int gray = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            QVERIFY(c == QColor(Qt::white) || c == QColor(128, 128, 128));
            gray += c == QColor(128, 128, 128);
        }
    QVERIFY(gray > 10);
}

void TestDecoration::labelBreaksOnlyAtBlanks() {
    TLabel3D label;
    QFont font = label.font();
    font.setPixelSize(13);
    label.setFont(font);
    const QFontMetrics fm(font);
    const QString path = QStringLiteral("/home/user/My Documents/old data/qelm_data.00");
    const int width = fm.horizontalAdvance(QStringLiteral("/home/user/My Documents/old")) + 2;
    label.SetCaption(path);
    QCOMPARE(label.WrappedLines(width),
             QStringList({QStringLiteral("/home/user/My Documents/old"), QStringLiteral("data/qelm_data.00")}));
    // Without blanks the path stays one line, however narrow the box.
    label.SetCaption(QStringLiteral("/home/user/data/qelm_data.00"));
    QCOMPARE(label.WrappedLines(10), QStringList({QStringLiteral("/home/user/data/qelm_data.00")}));
    // An ampersand takes no room: it underlines the next character.
    label.SetCaption(QStringLiteral("a &b"));
    QCOMPARE(label.WrappedLines(fm.horizontalAdvance(QStringLiteral("a b"))), QStringList({QStringLiteral("a &b")}));
}

// A path with an ampersand ("R&D") shows in the file label as it is,
// nothing underlined: drawn exactly as a label draws "R&&D".
void TestDecoration::fileLabelShowsAnAmpersandAsItIs() {
    QTemporaryDir tmp;
    QVERIFY(QDir(tmp.path()).mkdir(QStringLiteral("R&D")));
    const QString path = tmp.filePath(QStringLiteral("R&D/qelm_data.00"));
    guitest::DatabaseBuilder b;
    guitest::AddIntTable(b, "task", 200, 1);
    b.Build().Save(FileSystemPath(path));
    guitest::Window w;
    w.Open(path);
    TLabel3D& shown = *w.form->lblFileName;
    QCOMPARE(shown.Caption(), path);
    // The same caption where an ampersand reads as one: the path's letters.
    TLabel3D expected;
    expected.setFont(shown.font());
    expected.setPalette(shown.palette());
    expected.resize(shown.size());
    expected.SetCaption(QString(path).replace(u'&', QStringLiteral("&&")));
    const QImage drawn = Rendered(shown, Qt::white), wanted = Rendered(expected, Qt::white);
    QCOMPARE(drawn, wanted);
    // And not the way a mnemonic draws it.
    TLabel3D mnemonic;
    mnemonic.setFont(shown.font());
    mnemonic.setPalette(shown.palette());
    mnemonic.resize(shown.size());
    mnemonic.SetCaption(path);
    QVERIFY(Rendered(mnemonic, Qt::white) != wanted);
}

void TestDecoration::buttonClicks_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("mouse") << 0;
    QTest::newRow("space") << int(Qt::Key_Space);
    QTest::newRow("return") << int(Qt::Key_Return);
    QTest::newRow("keypad enter") << int(Qt::Key_Enter);
}

void TestDecoration::buttonClicks() {
    QFETCH(int, key);
    QWidget window;
    auto* button = new TxpButton(QStringLiteral("Закрыть"), &window);
    auto* other = new TxpButton(QStringLiteral("Экспорт"), &window);
    button->setGeometry(8, 8, 76, 27);
    other->setGeometry(100, 8, 76, 27);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    button->setFocus();
    QSignalSpy clicks(button, &QAbstractButton::clicked);
    auto press = [&] {
        if (key == 0)
            QTest::mouseClick(button, Qt::LeftButton);
        else
            QTest::keyClick(button, Qt::Key(key));
    };
    press();
    QCOMPARE(clicks.count(), 1);
    QVERIFY(!button->isDown());
    QVERIFY(button->hasFocus());
    // Held down, the button has not clicked yet; released, it has.
    if (key != 0) {
        QTest::keyPress(button, Qt::Key(key));
        QVERIFY(button->isDown());
        QCOMPARE(clicks.count(), 1);
        QTest::keyRelease(button, Qt::Key(key));
        QCOMPARE(clicks.count(), 2);
    }
    // A disabled button does not click.
    button->setEnabled(false);
    const int before = int(clicks.count());
    press();
    QCOMPARE(int(clicks.count()), before);
}

// Up, the face is light at the top; held down, it runs the other way.
void TestDecoration::buttonPressedFaceIsReversed() {
    TxpButton button(QString{});
    button.resize(76, 27);
    const QImage up = Rendered(button, Qt::black);
    button.setDown(true);
    const QImage down = Rendered(button, Qt::black);
    const int x = 10;
    QCOMPARE(up.pixelColor(x, 2), BandColour(First, Second, 0, 12));
    QCOMPARE(down.pixelColor(x, 2), BandColour(Second, First, 0, 12));
    QCOMPARE(up.pixelColor(x, 24), down.pixelColor(x, 2));
    // The border is dark blue along the middle of the left edge.
    QCOMPARE(up.pixelColor(0, 13), TxpButton::BorderColor());
}

// fonts-wine puts Tahoma under /usr/share/wine/fonts; registered, it is the
// family of both fonts. Without it both fall back to the same sans-serif.
void TestDecoration::fontsTahomaWhereInstalled() {
    const TAppFonts& fonts = RegisterFonts();
    QCOMPARE(fonts.Window.pixelSize(), 11);
    QVERIFY(!fonts.Window.bold());
    QCOMPARE(fonts.Label.pixelSize(), 13);
    QVERIFY(fonts.Label.bold());
    QCOMPARE(fonts.Label.family(), fonts.Window.family());
    if (!QFileInfo::exists(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf")))
        QSKIP("fonts-wine is not installed");
    QVERIFY(fonts.TahomaFound);
    QCOMPARE(fonts.Window.family(), QStringLiteral("Tahoma"));
    QCOMPARE(QFontInfo(fonts.Window).family(), QStringLiteral("Tahoma"));
    QCOMPARE(QFontInfo(fonts.Label).family(), QStringLiteral("Tahoma"));
    QVERIFY(QFontInfo(fonts.Label).bold());
}

QELM_GUI_TEST(TestDecoration)
#include "test_decoration.moc"

#pragma once
// A label that draws its caption with a 3D effect: the text once or twice in
// the palette's light and dark colours, one pixel off, under the text itself.
#include <QString>
#include <QStringList>
#include <QWidget>

enum TCaptionStyle { csNone, csRaised, csHeavyRaised, csRecessed, csHeavyRecessed };

class TLabel3D : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)

public:
    explicit TLabel3D(QWidget* parent = nullptr);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);

    TCaptionStyle CaptionStyle() const { return FCaptionStyle; }
    void SetCaptionStyle(TCaptionStyle style);

    // Transparent (the default): nothing is drawn behind the text, so the
    // parent's painting shows around the letters. Otherwise the box is first
    // filled with the palette's window colour.
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool transparent);

    // Whether an ampersand marks the next character as underlined (the
    // default, as in the platform's labels). Off, the caption is drawn as it
    // is: a file path shows its ampersands.
    bool ShowAccelChar() const { return FShowAccelChar; }
    void SetShowAccelChar(bool show);

    // The caption as it reads when drawn: with ShowAccelChar, "&x" reads x
    // and "&&" one ampersand.
    QString DrawnText() const;

    // The caption broken into the lines it is drawn in for a box `width`
    // pixels wide: lines break only at blanks, a word wider than the box
    // stays whole on its line (and is cut at the box's edge when drawn).
    // Ampersands are kept; with ShowAccelChar they mark the underlined
    // character when drawn.
    QStringList WrappedLines(int width) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString FCaption;
    TCaptionStyle FCaptionStyle = csRecessed;
    bool FTransparent = true;
    bool FShowAccelChar = true;
};

#pragma once
// A push button that draws itself in the XP look, whatever the platform's
// style: a rounded dark blue border, a face shaded between the window
// background's two colours, an orange inner frame under the mouse and a
// dotted focus rectangle.
#include <QAbstractButton>

class TxpButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit TxpButton(QWidget* parent = nullptr);
    explicit TxpButton(const QString& caption, QWidget* parent = nullptr);

    QSize sizeHint() const override;

    // Colours of the look; the face runs between the two background colours
    // (GradientLight and GradientDark).
    static QColor BorderColor() { return {0x00, 0x3C, 0x74}; }
    static QColor HotColor() { return {0xF8, 0xB3, 0x30}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool FMouseInside = false;
    bool FEnterDown = false;  // held down by Enter (Space is the base class's)
};

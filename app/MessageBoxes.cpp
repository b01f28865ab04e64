/*
 * Shows the window's boxes titled with the application's name, and turns an exception escaping a
 * command into one critical box.
 */
#include "MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QStringDecoder>
#include <exception>

#include "AnsiQt.h"

void QtMessageBoxes::Error(const QString& message) {
    QMessageBox::critical(parent_, QApplication::applicationName(), message);
}

void QtMessageBoxes::Information(const QString& message) {
    QMessageBox::information(parent_, QApplication::applicationName(), message);
}

QString MessageText(const char* message) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(QByteArrayView(message));
    // The stateless decoder flags any malformed byte, so only well-formed UTF-8 is kept; anything
    // else is decoded whole by FromAnsi.
    if (!utf8.hasError()) return text;
    return FromAnsi(message);
}

void RunCommand(MessageBoxes& boxes, const std::function<void()>& command) {
    try {
        command();
    } catch (const std::exception& e) {
        boxes.Error(MessageText(e.what()));
    }
}

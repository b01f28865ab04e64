#pragma once
// The window's message boxes. `Error` is the application's default error box:
// an exception that leaves a command is shown in one critical box carrying
// its message, and the window goes on. `Information` tells the user about an
// outcome. Tests put a recorder in their place.
#include <QString>
#include <functional>

class QWidget;

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    virtual void Error(const QString& message) = 0;
    virtual void Information(const QString& message) = 0;
};

// Qt's message boxes, parented to the window and titled with the
// application's name.
class QtMessageBoxes final : public MessageBoxes {
public:
    explicit QtMessageBoxes(QWidget* parent) : parent_(parent) {}
    void Error(const QString& message) override;
    void Information(const QString& message) override;

private:
    QWidget* parent_;
};

// Runs a command; an exception that leaves it goes to the error box.
void RunCommand(MessageBoxes& boxes, const std::function<void()>& command);

// The text of an exception message. Messages that name a file carry its path
// and the system's reason in UTF-8; a message that is not UTF-8 is taken as
// Windows-1251, the reader's own text.
QString MessageText(const char* message);

/*
 * Pushes the wait cursor on construction; destruction pops overrides until Qt's cursor stack is
 * empty.
 */
#include "BusyCursor.h"

#include <QCursor>
#include <QGuiApplication>

BusyCursor::BusyCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

BusyCursor::~BusyCursor() { RestoreDefault(); }

void BusyCursor::RestoreDefault() {
    while (QGuiApplication::overrideCursor() != nullptr) QGuiApplication::restoreOverrideCursor();
}

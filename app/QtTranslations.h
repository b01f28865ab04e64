#pragma once
// Qt's own texts (the standard dialogs' buttons and labels) in the user's
// language, from the translations installed with Qt (Debian's
// qt6-translations-l10n), so the dialogs speak as the window does.
#include <QLocale>

class QCoreApplication;

// Installs the translation of Qt's base module for `locale` into
// `application`, which owns it. Returns whether one was found and installed.
bool InstallQtTranslations(QCoreApplication& application, const QLocale& locale = QLocale());

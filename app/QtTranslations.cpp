#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

bool InstallQtTranslations(QCoreApplication& application, const QLocale& locale) {
    auto translator = std::make_unique<QTranslator>();
    // qtbase_<language>.qm, tried from the most specific name down
    // (qtbase_ru_RU, then qtbase_ru).
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    // The application owns it from here and keeps it for the run.
    QTranslator* installed = translator.release();
    installed->setParent(&application);
    return QCoreApplication::installTranslator(installed);
}

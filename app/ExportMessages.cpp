#include "ExportMessages.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <map>
#include <string>

#include "ExportReport.h"
#include "StatusLine.h"

namespace {

// The warnings' kinds as the user reads them; a kind not named here is
// shown as the report names it.
QString KindText(const std::string& kind) {
    static const std::map<std::string, QString> names = {
        {"field cut", QStringLiteral("поле обрезано концом страницы")},
        {"record cut", QStringLiteral("запись обрезана концом страницы")},
        {"long text not found", QStringLiteral("длинный текст не найден")},
        {"long text cut", QStringLiteral("длинный текст обрезан")},
        {"varchar length beyond its area", QStringLiteral("длина varchar за пределами поля")},
        {"date-time out of range", QStringLiteral("дата вне допустимого диапазона")},
        {"negative length", QStringLiteral("отрицательная длина")},
        {"record count beyond the page", QStringLiteral("число записей больше страницы")},
        {std::string(qelm::TextCutWarning), QStringLiteral("текст обрезан по размеру ячейки")},
        {std::string(qelm::ColumnsCutWarning), QStringLiteral("столбцы за пределами листа")},
    };
    const auto it = names.find(kind);
    return it != names.end() ? it->second : QString::fromStdString(kind);
}

QString ShownPath(const std::string& path) {
    return QDir::toNativeSeparators(QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).absoluteFilePath());
}

}  // namespace

QString DatabaseExportMessage(const qelm::ExportSummary& summary, const QStringList& findings) {
    QStringList files;
    for (const std::string& f : summary.Files) files << ShownPath(f);
    if (files.isEmpty()) files << ShownPath(summary.Output);
    QString message = QStringLiteral("База данных выгружена в файл %1.\nТаблиц: %2, записей: %3.\n")
                          .arg(files.join(QStringLiteral(", ")))
                          .arg(summary.Tables.size())
                          .arg(summary.Records());
    std::map<std::string, std::uint64_t> counts;
    for (const qelm::TableReport& t : summary.Tables)
        for (const auto& [kind, count] : t.WarningCounts) counts[kind] += count;
    if (counts.empty() && findings.isEmpty()) return message + QStringLiteral("Предупреждений нет.");
    message += QStringLiteral("Предупреждения:");
    for (const QString& finding : findings) message += QStringLiteral("\n  %1").arg(finding);
    for (const auto& [kind, count] : counts) message += QStringLiteral("\n  %1: %2").arg(KindText(kind)).arg(count);
    return message;
}

QString SavedMessage(const QString& path, std::uint64_t records) {
    return QStringLiteral("Сохранено: %1, записей: %2")
        .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()), TStatusLine::Count(records));
}

QString NothingToExportMessage() {
    return QStringLiteral("Таблица не показана: выберите таблицу в дереве, затем экспортируйте её.");
}

QString ExportCancelledMessage() { return QStringLiteral("Экспорт отменён, файл не записан."); }

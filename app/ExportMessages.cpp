/*
 * Builds the texts the window shows when an export ends: the whole-database export's box, the
 * status line after a save, and the notices for nothing to export and for a cancel. The database
 * box names the written files by their absolute native paths, then lists the open file's own
 * findings, then the export's warnings summed over every table by kind. Each kind is worded
 * through a table that is built once from the decoder's anomaly names and the exports' own warning
 * names.
 */
#include "ExportMessages.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <map>
#include <string>

#include "ExportReport.h"
#include "StatusLine.h"
#include "TypedRecord.h"

namespace {

// The decoder's anomaly kinds as the user reads them; a new kind without
// its words is a warning of the compiler (-Wswitch).
QString AnomalyText(qelm::AnomalyKind kind) {
    switch (kind) {
        case qelm::AnomalyKind::FieldCut: return QStringLiteral("поле обрезано концом страницы");
        case qelm::AnomalyKind::RecordCut: return QStringLiteral("запись обрезана концом страницы");
        case qelm::AnomalyKind::LongTextNotFound: return QStringLiteral("длинный текст не найден");
        case qelm::AnomalyKind::LongTextCut: return QStringLiteral("длинный текст обрезан");
        case qelm::AnomalyKind::VarTextTooLong: return QStringLiteral("длина varchar за пределами поля");
        case qelm::AnomalyKind::DateOutOfRange: return QStringLiteral("дата вне допустимого диапазона");
        case qelm::AnomalyKind::NegativeLength: return QStringLiteral("отрицательная длина");
        case qelm::AnomalyKind::RecordCountBeyondPage: return QStringLiteral("число записей больше страницы");
        case qelm::AnomalyKind::TextNotUtf8: return QStringLiteral("текст varchar не в UTF-8");
    }
    // Reached only for a value outside the listed enumerators, for example one cast from an
    // integer, and it then gives an empty text.
    return {};
}

// The warnings' kinds as the user reads them, found by the kind each report
// name stands for (the decoder's anomalies and the exports' own warnings),
// so that rewording a report name keeps its words; a kind not known here is
// shown as the report names it.
QString KindText(const std::string& kind) {
    // The table is built on the first call only; a function-local static is initialised once, even
    // when several threads call at the same time.
    static const std::map<std::string, QString> names = [] {
        std::map<std::string, QString> m;
        // Every index below AnomalyKindCount is cast to a kind, so the table covers kinds numbered
        // from 0 upward; emplace keeps the first entry when two report names are the same.
        for (std::size_t k = 0; k < qelm::AnomalyKindCount; ++k) {
            const auto anomaly = static_cast<qelm::AnomalyKind>(k);
            m.emplace(std::string(qelm::AnomalyName(anomaly)), AnomalyText(anomaly));
        }
        m.emplace(std::string(qelm::TextCutWarning), QStringLiteral("текст обрезан по размеру ячейки"));
        m.emplace(std::string(qelm::ColumnsCutWarning), QStringLiteral("столбцы за пределами листа"));
        return m;
    }();
    const auto it = names.find(kind);
    return it != names.end() ? it->second : QString::fromStdString(kind);
}

QString ShownPath(const std::string& path) {
    // The stored bytes are decoded as a local file name, made absolute against the current folder
    // and given native separators.
    return QDir::toNativeSeparators(QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).absoluteFilePath());
}

}  // namespace

QString DatabaseExportMessage(const qelm::ExportSummary& summary, const QStringList& findings) {
    QStringList files;
    for (const std::string& f : summary.Files) files << ShownPath(f);
    // With no files listed in the summary, its Output path is named instead, so the text never
    // names an empty list.
    if (files.isEmpty()) files << ShownPath(summary.Output);
    QString message = QStringLiteral("База данных выгружена в файл %1.\nТаблиц: %2, записей: %3.\n")
                          .arg(files.join(QStringLiteral(", ")))
                          .arg(summary.Tables.size())
                          .arg(summary.Records());
    // Keyed by the report name, so the warnings come out sorted by that name rather than by their
    // shown words; two tables with 3 and 4 warnings of one kind show 7.
    std::map<std::string, std::uint64_t> counts;
    for (const qelm::TableReport& t : summary.Tables)
        for (const auto& [kind, count] : t.WarningCounts) counts[kind] += count;
    // The text says there are no warnings only when the export counted none and the file has no
    // findings.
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

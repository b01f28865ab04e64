/*
 * Runs the structural check on a loaded database and words its per-kind counts for the user. It
 * produces a list of findings for the export's box and a one-line status message whose form
 * follows the verdict drawn from those counts.
 */
#include "FileHealth.h"

FileHealth FileHealth::Of(const qelm::Database& db) {
    FileHealth health;
    // Each anomaly reported on the way is ignored; only the totals the check returns are kept.
    health.Counts = qelm::CheckStructure(db, [](const qelm::HealthAnomaly&) {});
    return health;
}

QString HealthKindText(qelm::HealthKind kind) {
    using K = qelm::HealthKind;
    switch (kind) {
        case K::NoDirectory: return QStringLiteral("нет каталога таблиц");
        case K::TrailingBytes: return QStringLiteral("байты после последней целой страницы");
        case K::PageWithoutEntry: return QStringLiteral("страницы объекта, которого нет в каталоге");
        case K::EntryWithoutPage: return QStringLiteral("таблица каталога без страниц");
        case K::DuplicateEntryName: return QStringLiteral("имя повторяется в каталоге");
        case K::CatalogTableWithoutPages: return QStringLiteral("нет страниц systables или sysfields");
        case K::TableNotInDirectory: return QStringLiteral("таблицы нет в каталоге");
        case K::SharedTableNumber: return QStringLiteral("номер таблицы повторяется");
        case K::CatalogWithoutFields: return QStringLiteral("в sysfields нет ни одного поля");
        case K::TableWithoutFields: return QStringLiteral("таблица без полей");
        case K::UnknownTypeCode: return QStringLiteral("неизвестный тип поля");
        case K::NegativeFieldLength: return QStringLiteral("отрицательная длина поля");
        case K::InconsistentFieldLength: return QStringLiteral("длина поля не по его типу");
        case K::StrideNotPositive: return QStringLiteral("длина записи 0 или меньше");
        case K::RecordsOverlap: return QStringLiteral("записи перекрываются");
        // Kinds without words of their own are shown by their report name, decoded as UTF-8.
        default: return QString::fromUtf8(qelm::HealthKindName(kind));
    }
}

QStringList FileHealth::Findings() const {
    QStringList findings;
    // Findings follow the order of the kind numbers, and kinds with a count of zero are left out;
    // two overlapping records give one entry ending in ": 2".
    for (std::size_t k = 0; k < qelm::HealthKindCount; ++k)
        if (Counts.ByKind[k] != 0)
            findings << QStringLiteral("%1: %2").arg(HealthKindText(static_cast<qelm::HealthKind>(k))).arg(Counts.ByKind[k]);
    return findings;
}

QString FileHealth::Message() const {
    // A sound file gives an empty message; a file that is not a database gets a fixed text; a
    // damaged file falls through to its findings joined with "; ".
    switch (qelm::VerdictOf(Counts)) {
        case qelm::HealthVerdict::Sound: return {};
        case qelm::HealthVerdict::NotADatabase: return QStringLiteral("Файл не похож на базу qelm_data.00");
        case qelm::HealthVerdict::Damaged: break;
    }
    return QStringLiteral("Файл повреждён: %1").arg(Findings().join(QStringLiteral("; ")));
}

#pragma once
// What the window says about a file it has opened whose structure is not
// sound: the structural check (the file, the directory, the catalog, each
// table's fields and stride; no record walk) run once when the file opens.
// The status line shows it in one line, and the whole-database export's box
// counts its findings beside the export's own warnings.
#include <QString>
#include <QStringList>

#include "HealthCheck.h"

namespace qelm {
struct Database;
}

struct FileHealth {
    qelm::HealthCounts Counts;

    // Checks the structure of `db` (loaded, its catalog built).
    static FileHealth Of(const qelm::Database& db);

    bool Sound() const { return Counts.Sound(); }
    // The status line's text: empty for a sound file; "Файл не похож на
    // базу qelm_data.00" for a file without a directory; otherwise
    // "Файл повреждён: " and what was found, kind by kind with its count.
    QString Message() const;
    // The findings one per kind, "what: count", for the export's box.
    QStringList Findings() const;
};

// A finding's kind as the user reads it.
QString HealthKindText(qelm::HealthKind kind);

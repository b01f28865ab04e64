#pragma once
// What the user is told when an export run from the window has ended: what
// the whole-database export wrote and what it reported, or that an export
// was cancelled.
#include <QString>
#include <QStringList>
#include <cstdint>

namespace qelm {
struct ExportSummary;
}

// The file written (its full path), the tables and records in it, and the
// warnings: the database file's own `findings` ("what: count"), then those
// the export reported, counted by kind ("no warnings" when none).
QString DatabaseExportMessage(const qelm::ExportSummary& summary, const QStringList& findings = {});

// What the status line says after an export that wrote `path` (its full
// path shown) with `records` records in it.
QString SavedMessage(const QString& path, std::uint64_t records);

// The grid's export pressed while the grid shows no table.
QString NothingToExportMessage();

// An export cancelled by the user: nothing of it was written.
QString ExportCancelledMessage();

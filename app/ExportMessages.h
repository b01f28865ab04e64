#pragma once
// What the user is told when an export run from the window has ended: what
// the whole-database export wrote and what it reported, or that an export
// was cancelled.
#include <QString>

namespace qelm {
struct ExportSummary;
}

// The file written (its full path), the tables and records in it, and the
// warnings the export reported, counted by kind ("no warnings" when none).
QString DatabaseExportMessage(const qelm::ExportSummary& summary);

// An export cancelled by the user: nothing of it was written.
QString ExportCancelledMessage();

#pragma once
// A save dialog that offers export formats: its filter lists them in the
// order of the table of formats, and the filter chosen names the format the
// user wants.
#include <QString>
#include <vector>

#include "ExportFormats.h"

class TFileDialog;

class FormatFilter {
public:
    // The formats that read `input` and write `target`, in table order.
    FormatFilter(qelm::ExportInput input, qelm::ExportTarget target);

    // Before `Execute`: the dialog lists the formats, the first one shown,
    // and proposes `baseName` with the first format's extension.
    void Prepare(TFileDialog& dialog, const QString& baseName) const;
    // After `Execute`: the format of the filter chosen.
    const qelm::ExportFormatInfo& Chosen(const TFileDialog& dialog) const;

private:
    std::vector<const qelm::ExportFormatInfo*> formats_;
};

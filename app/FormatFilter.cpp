/*
 * Builds a save dialog's filter from the export formats that match one input and one target, and
 * maps the dialog's chosen filter back to its format; Prepare goes before Execute, Chosen after.
 */
#include "FormatFilter.h"

#include <QStringList>
#include <stdexcept>

#include "FileDialog.h"

FormatFilter::FormatFilter(qelm::ExportInput input, qelm::ExportTarget target) {
    for (const qelm::ExportFormatInfo* f : qelm::ExportFormatsOf(input))
        if (f->Target == target) formats_.push_back(f);
    // Prepare and Chosen both read formats_.front(), so they need at least one format.
    if (formats_.empty()) throw std::logic_error("no export format to offer");
}

void FormatFilter::Prepare(TFileDialog& dialog, const QString& baseName) const {
    QStringList filters;
    for (const qelm::ExportFormatInfo* f : formats_) filters << QString::fromStdString(qelm::DialogFilter(*f));
    dialog.Filter = filters.join(u'|');
    dialog.FilterIndex = 1;
    dialog.FileName = baseName + u'.' + QString::fromUtf8(formats_.front()->Extension);
}

const qelm::ExportFormatInfo& FormatFilter::Chosen(const TFileDialog& dialog) const {
    const int index = dialog.FilterIndex;
    // FilterIndex counts from 1; any index out of range gives the first format, as 0 or 3 would
    // with two formats.
    return index >= 1 && static_cast<std::size_t>(index) <= formats_.size() ? *formats_[index - 1] : *formats_.front();
}

/*
 * Gives each anomaly kind its report name, and runs the typed decoding of a table. A RecordWalker
 * walks the table's stored records and fills one TypedValues visitor with each field's value.
 * After each record, the callback wraps those values, with the record's number and place, in a
 * TypedRecord for the sink.
 */
#include "TypedRecord.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "AnsiText.h"
#include "RecordWalker.h"
#include "TypedValues.h"

namespace qelm {

std::string_view AnomalyName(AnomalyKind kind) {
    switch (kind) {
        case AnomalyKind::FieldCut: return "field cut";
        case AnomalyKind::RecordCut: return "record cut";
        case AnomalyKind::LongTextNotFound: return "long text not found";
        case AnomalyKind::LongTextCut: return "long text cut";
        case AnomalyKind::VarTextTooLong: return "varchar length beyond its area";
        case AnomalyKind::DateOutOfRange: return "date-time out of range";
        case AnomalyKind::NegativeLength: return "negative length";
        case AnomalyKind::RecordCountBeyondPage: return "record count beyond the page";
        case AnomalyKind::TextNotUtf8: return "varchar not UTF-8";
    }
    // Reached only for a value outside the listed kinds, such as one made by a cast.
    return "unknown";
}

void DecodeTypedRecords(const Database& db, const Table& table, const TypedRecordSink& sink, const AnomalySink& anomaly) {
    detail::RecordWalker walker(db, table, anomaly);
    detail::TypedValues values(walker.FieldCount());
    walker.WalkTable(values, [&](std::uint64_t number) {
        TypedRecord record;
        record.Number = number;
        record.Offset = walker.RecordOffset();
        record.PageIndex = walker.PageIndex();
        // Fields and Trailer point into the visitor's reused text buffer, so the record holds only
        // until sink returns; Restart then lets the next record write over those texts.
        record.Fields = values.Fields();
        record.Trailer = values.Trailer();
        sink(record);
        values.Restart();
    });
}

}  // namespace qelm

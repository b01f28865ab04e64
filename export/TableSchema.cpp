/*
 * Builds each exported table's schema from the catalog: a column per field with its type, width
 * and kind, then the trailer, record-number and locator columns. All of them are named through one
 * UniqueNames, so no two names fold alike. Also supplies each record's tail values and turns
 * decoder anomalies into report warnings.
 */
#include "TableSchema.h"

#include "AnsiText.h"
#include "Database.h"
#include "ExportReport.h"
#include "RecordDecoder.h"
#include "RecordRecovery.h"
#include "TableGrid.h"

namespace qelm {

namespace {

// Bytes a field takes in a record, by the record decoder's rules: numbers
// their width (byte fields of some names are wider), date-times 8 bytes
// after their skip, texts their length (UTF-16 texts twice it), var texts a
// length byte more; a negative length takes nothing.
std::int64_t FieldWidth(const FieldRow& f, const std::string& tableName) {
    const std::int64_t n = f.EffectiveLength();
    switch (f.TypeCode()) {
        // Byte widths come from ByteFieldWidthOf, because some named byte fields take more than
        // one byte.
        case TypeCode::Byte: return ByteFieldWidthOf(f.Name(), tableName);
        case TypeCode::Word: return 2;
        case TypeCode::Int: return 4;
        case TypeCode::DateTime: return DateTimeFieldSkipOf(f.Name(), tableName) + 8;
        case TypeCode::Char: return n < 0 ? 0 : n;
        // An NChar of length 10 takes 20 bytes, a VarChar of length 10 takes 11, and any text of
        // negative length takes 0.
        case TypeCode::NChar: return n < 0 ? 0 : 2 * n;
        case TypeCode::VarChar:
        case TypeCode::NVarChar: return n < 0 ? 0 : n + 1;
        // Other type codes take their length, or nothing when it is zero or negative.
        default: return n <= 0 ? 0 : n;
    }
}

ColumnKind KindOf(std::uint8_t typeCode) {
    switch (typeCode) {
        case TypeCode::Byte:
        case TypeCode::Word:
        case TypeCode::Int: return ColumnKind::Integer;
        case TypeCode::Char:
        case TypeCode::NChar:
        case TypeCode::VarChar:
        case TypeCode::NVarChar: return ColumnKind::Text;
        case TypeCode::DateTime: return ColumnKind::DateTime;
        // Other type codes go out as raw bytes.
        default: return ColumnKind::Bytes;
    }
}

}  // namespace

std::string FoldAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

std::string UniqueNames::Make(const std::string& name) {
    std::string candidate = name;
    // Each candidate is checked in folded form: "Name", "name", "NAME" give "Name", "name_2",
    // "NAME_3", and if "name_2" is itself already taken the loop goes on to "name_3".
    for (unsigned n = 2; !taken_.insert(FoldAscii(candidate)).second; ++n) candidate = name + "_" + std::to_string(n);
    return candidate;
}

TableSchema MakeTableSchema(const Database& db, const Table& table, bool recovered) {
    TableSchema s;
    s.Source = &table;
    const std::string ansiName = table.Name();
    s.Name = AnsiToUtf8(ansiName);
    // The system flag tests the catalog's ANSI name, before conversion.
    s.System = ansiName.starts_with("sys");
    s.ObjectId = table.ObjectId;
    s.Pages = db.Pages.PagesOf(s.ObjectId).size();
    s.Records = CountRecords(db, table);

    // One UniqueNames serves the fields and the extra columns, so a field named "record" pushes
    // the record-number column to "record_2".
    UniqueNames names;
    s.Fields.reserve(table.Fields.size());
    for (std::size_t i = 0; i < table.Fields.size(); ++i) {
        const FieldRow& f = table.Fields[i];
        ExportColumn c;
        c.FieldName = AnsiToUtf8(f.Name());
        // A field without a name still needs a column name.
        c.Name = names.Make(c.FieldName.empty() ? "field" + std::to_string(i + 1) : c.FieldName);
        c.TypeCode = f.TypeCode();
        // Date-time fields are always named "datetime" here, not by TypeName.
        c.TypeName = f.TypeCode() == TypeCode::DateTime ? "datetime" : TypeName(f.TypeCode());
        c.Length = f.Length();
        c.StorageLength = f.StorageLength();
        c.Width = FieldWidth(f, ansiName);
        c.Kind = KindOf(f.TypeCode());
        s.Fields.push_back(std::move(c));
    }
    s.Trailer.Name = names.Make("unk_data");
    s.Trailer.TypeName = "trailer";
    s.Trailer.Length = s.Trailer.StorageLength = static_cast<std::int32_t>(RecordTrailerSize);
    s.Trailer.Width = RecordTrailerSize;
    s.Trailer.Kind = ColumnKind::Bytes;
    s.Number.Name = names.Make("record");
    s.Number.TypeName = "record";
    s.Number.Kind = ColumnKind::Integer;
    ExportColumn& offset = s.Locator.emplace_back();
    offset.Name = names.Make("record_offset");
    offset.TypeName = "offset";
    offset.Kind = ColumnKind::Integer;
    if (recovered) {
        for (const char* name : {"record_origin", "confidence", "recovery_method"}) {
            ExportColumn& c = s.Locator.emplace_back();
            c.Name = names.Make(name);
            c.TypeName = name;
            c.Kind = ColumnKind::Text;
        }
    }
    return s;
}

std::vector<const ExportColumn*> TailColumns(const TableSchema& table) {
    std::vector<const ExportColumn*> columns{&table.Number};
    for (const ExportColumn& c : table.Locator) columns.push_back(&c);
    return columns;
}

void TailValues(const TableSchema& table, const TypedRecord& record, std::vector<FieldValue>& out) {
    // out holds the record number first, then one slot per locator column: 2 values for a schema
    // without recovery, 5 with it.
    out.assign(1 + table.Locator.size(), FieldValue{});
    const RecoveredInfo* r = record.Recovered;
    // A recovered record has no grid number, so slot 0 keeps its default value.
    if (r == nullptr) {
        out[0].Type = ValueType::Integer;
        out[0].Integer = static_cast<std::int64_t>(record.Number);
    }
    out[1].Type = ValueType::Integer;
    out[1].Integer = static_cast<std::int64_t>(record.Offset);
    // Fewer than 5 slots means the schema has no recovery columns.
    if (out.size() < 5) return;
    const auto text = [](FieldValue& v, std::string_view t) {
        v.Type = ValueType::Text;
        v.Text = t;
    };
    text(out[2], r ? "recovered" : "live");
    // Live rows get empty confidence and method texts.
    text(out[3], r ? ConfidenceName(r->Level) : "");
    text(out[4], r ? RecoveryMethodName(r->Method) : "");
}

void ReportAnomaly(TableReport& report, const TableSchema& schema, const DecodeAnomaly& anomaly) {
    // Record 0 is the page as a whole, so no field is named; a field index past the fields points
    // at the trailer.
    const std::string& field = anomaly.Record == 0                     ? std::string()
                               : anomaly.Field < schema.Fields.size() ? schema.Fields[anomaly.Field].Name
                                                                       : schema.Trailer.Name;
    report.Add({std::string(AnomalyName(anomaly.Kind)), anomaly.Record, field, anomaly.PageIndex, anomaly.Offset, true});
}

}  // namespace qelm

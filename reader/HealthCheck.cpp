/*
 * Checks a loaded database for damage, handing each anomaly to a sink while counting it by kind. A
 * Checker holds the database, the sink and the running counts. CheckHealth and CheckStructure run
 * its FileAndDirectory first and stop when there is no directory, then Catalog, then TableFields
 * for each table, and TableRecords too for CheckHealth only. Catalog must come before TableFields,
 * because it fills the catalog-row places and the no-field-rows flag that TableFields and AtTable
 * read. Record damage is not judged here: the record walker's anomaly hook is turned into health
 * kinds, while a visitor drops every decoded value.
 */
#include "HealthCheck.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Database.h"
#include "RecordWalker.h"

namespace qelm {

// Each case returns, so the final return is reached only for a value outside the enumerators, such
// as one made by a cast.
std::string_view HealthKindName(HealthKind kind) {
    switch (kind) {
        case HealthKind::NoDirectory: return "no directory: not a qelm_data.00 database";
        case HealthKind::TrailingBytes: return "bytes after the last whole page";
        case HealthKind::PageWithoutEntry: return "page of an object no directory entry names";
        case HealthKind::EntryWithoutPage: return "directory entry without pages";
        case HealthKind::DuplicateEntryName: return "directory entry of a name an earlier entry has";
        case HealthKind::CatalogTableWithoutPages: return "catalog table without pages";
        case HealthKind::TableNotInDirectory: return "table not in the directory";
        case HealthKind::SharedTableNumber: return "table number shared";
        case HealthKind::CatalogWithoutFields: return "catalog without field rows";
        case HealthKind::TableWithoutFields: return "table without fields";
        case HealthKind::UnknownTypeCode: return "unknown field type code";
        case HealthKind::NegativeFieldLength: return "negative field length";
        case HealthKind::InconsistentFieldLength: return "field length not its type's";
        case HealthKind::StrideNotPositive: return "record stride of 0 or less";
        case HealthKind::RecordsOverlap: return "records overlap";
        case HealthKind::FieldCut: return "field cut by the page's end";
        case HealthKind::RecordCut: return "record cut by the page's end";
        case HealthKind::RecordCountBeyondPage: return "record count beyond the page";
        case HealthKind::LongTextNotFound: return "long text not found";
        case HealthKind::LongTextCut: return "long text cut by its page's end";
        case HealthKind::VarTextTooLong: return "varchar length beyond its area";
        case HealthKind::TextNotUtf8: return "varchar not UTF-8";
        case HealthKind::DateOutOfRange: return "date-time outside 0001-9999";
    }
    return "unknown";
}

// One fixed snake_case key per enumerator, apart from the display text; a value outside them gives
// "unknown", as HealthKindName does.
std::string_view HealthKindKey(HealthKind kind) {
    switch (kind) {
        case HealthKind::NoDirectory: return "no_directory";
        case HealthKind::TrailingBytes: return "trailing_bytes";
        case HealthKind::PageWithoutEntry: return "page_without_entry";
        case HealthKind::EntryWithoutPage: return "entry_without_page";
        case HealthKind::DuplicateEntryName: return "duplicate_entry_name";
        case HealthKind::CatalogTableWithoutPages: return "catalog_table_without_pages";
        case HealthKind::TableNotInDirectory: return "table_not_in_directory";
        case HealthKind::SharedTableNumber: return "shared_table_number";
        case HealthKind::CatalogWithoutFields: return "catalog_without_fields";
        case HealthKind::TableWithoutFields: return "table_without_fields";
        case HealthKind::UnknownTypeCode: return "unknown_type_code";
        case HealthKind::NegativeFieldLength: return "negative_field_length";
        case HealthKind::InconsistentFieldLength: return "inconsistent_field_length";
        case HealthKind::StrideNotPositive: return "stride_not_positive";
        case HealthKind::RecordsOverlap: return "records_overlap";
        case HealthKind::FieldCut: return "field_cut";
        case HealthKind::RecordCut: return "record_cut";
        case HealthKind::RecordCountBeyondPage: return "record_count_beyond_page";
        case HealthKind::LongTextNotFound: return "long_text_not_found";
        case HealthKind::LongTextCut: return "long_text_cut";
        case HealthKind::VarTextTooLong: return "var_text_too_long";
        case HealthKind::TextNotUtf8: return "text_not_utf8";
        case HealthKind::DateOutOfRange: return "date_out_of_range";
    }
    return "unknown";
}

namespace {

using detail::FieldPlan;

// A visitor of the record walk that keeps nothing: the walk is made for the
// damage it reports through the hook, not for the values.
struct DamageOnly {
    // Every callback takes any arguments and drops them, so the struct fits whatever signature the
    // walker calls it with.
    template <typename... Args>
    void Number(Args&&...) {}
    template <typename... Args>
    void Int(Args&&...) {}
    template <typename... Args>
    void DateTime(Args&&...) {}
    template <typename... Args>
    void Char(Args&&...) {}
    template <typename... Args>
    void Wide(Args&&...) {}
    template <typename... Args>
    void Var(Args&&...) {}
    template <typename... Args>
    void Raw(Args&&...) {}
    template <typename... Args>
    void Missing(Args&&...) {}
    template <typename... Args>
    void Trailer(Args&&...) {}
};

// The bytes a field takes in a record by its plan (fixed for each field).
std::int64_t FieldBytes(const FieldPlan& p) {
    // Example: an NChar of length 10 takes 20 bytes, a VarChar of 10 takes 11 (its length byte and
    // the text), and a DateTime with skip 2 takes 10. Negative lengths count as 0, except for
    // Number, whose n is used as it stands.
    switch (p.kind) {
        case FieldPlan::Kind::Number: return p.n;
        case FieldPlan::Kind::Int: return 4;
        case FieldPlan::Kind::DateTime: return p.skip + 8;
        case FieldPlan::Kind::Char:
        case FieldPlan::Kind::Raw: return std::max<std::int64_t>(p.n, 0);
        case FieldPlan::Kind::NChar: return p.n < 0 ? 0 : 2 * p.n;
        case FieldPlan::Kind::VarChar:
        case FieldPlan::Kind::NVarChar: return p.n < 0 ? 0 : p.n + 1;
    }
    // Reached only for a kind outside the cases listed.
    return 0;
}

// The bytes a fixed-width field's value takes, which its declared length
// should state; nothing for the kinds whose length is their own.
std::optional<std::int64_t> FixedWidth(const FieldPlan& p) {
    // Only Number, Int and DateTime have a width to compare. DateTime compares 8 even though
    // FieldBytes adds its skip bytes, so the skip never makes a length inconsistent.
    switch (p.kind) {
        case FieldPlan::Kind::Number: return p.n;
        case FieldPlan::Kind::Int: return 4;
        case FieldPlan::Kind::DateTime: return 8;
        default: return std::nullopt;
    }
}

// Returning nullopt makes the hook in TableRecords drop the anomaly without counting it.
std::optional<HealthKind> FromDecoder(AnomalyKind kind) {
    switch (kind) {
        case AnomalyKind::FieldCut: return HealthKind::FieldCut;
        case AnomalyKind::RecordCut: return HealthKind::RecordCut;
        case AnomalyKind::LongTextNotFound: return HealthKind::LongTextNotFound;
        case AnomalyKind::LongTextCut: return HealthKind::LongTextCut;
        case AnomalyKind::VarTextTooLong: return HealthKind::VarTextTooLong;
        case AnomalyKind::DateOutOfRange: return HealthKind::DateOutOfRange;
        case AnomalyKind::RecordCountBeyondPage: return HealthKind::RecordCountBeyondPage;
        case AnomalyKind::TextNotUtf8: return HealthKind::TextNotUtf8;
        // A negative length is the field's, reported once from the catalog,
        // not again for every record.
        case AnomalyKind::NegativeLength: return std::nullopt;
    }
    return std::nullopt;
}

// Runs the checks as separate steps over one database. Every finding goes through Emit, so the
// counts and the sink always see the same anomalies. It keeps references to the database and the
// sink, which must outlive it.
class Checker {
public:
    Checker(const Database& db, const HealthSink& sink) : db_(db), sink_(sink) {}

    const HealthCounts& Counts() const { return counts_; }

    // False when the file has no directory: then nothing else is looked at.
    bool FileAndDirectory() {
        // With no pages, the detail gives the file size; otherwise it gives the directory object
        // looked for and how many pages were read.
        if (!HasDirectory(db_.Pages)) {
            HealthAnomaly a{HealthKind::NoDirectory};
            a.Detail = db_.Pages.empty() ? std::to_string(db_.Pages.FileSize()) + " bytes, not one whole page"
                                         : "no page of object " + std::to_string(TableMapObjectId) + " in " +
                                               std::to_string(db_.Pages.size()) + " pages";
            Emit(a);
            return false;
        }
        // The tail is FileSize mod PageSize. The anomaly is placed at page index Pages.size(), one
        // past the last whole page, offset 0, where the partial page begins.
        const std::uint64_t tail = db_.Pages.FileSize() % PageSize;
        if (tail != 0) {
            HealthAnomaly a{HealthKind::TrailingBytes};
            a.Page = db_.Pages.size();
            a.Offset = 0;
            a.Detail = std::to_string(tail) + " bytes at file offset " + std::to_string(db_.Pages.FileSize() - tail);
            Emit(a);
        }

        // The directory object counts as named, so its own pages are never reported as pages
        // without an entry.
        std::unordered_set<std::int32_t> named{TableMapObjectId};
        for (const TableMapRec& e : db_.TableMap) named.insert(e.ObjectId);
        std::unordered_set<std::int32_t> withPages;
        // withPages gathers every object that has at least one page; the entry and catalog-table
        // checks below use it.
        for (std::size_t i = 0; i < db_.Pages.size(); ++i) {
            const PageRec& p = db_.Pages[i];
            withPages.insert(p.ObjectId);
            if (named.contains(p.ObjectId)) continue;
            // A record page of an object no entry names is a dropped page:
            // what a phone leaves of a table's records when it lets the
            // page go. Its records are deleted ones (the recovery offers
            // them to the table they fit), not damage to the file.
            if (p.PageKind() == RecordPageKind) continue;
            HealthAnomaly a{HealthKind::PageWithoutEntry};
            a.Page = i;
            a.Offset = PageHeader::ObjectId;
            a.Detail = "object " + std::to_string(p.ObjectId);
            Emit(a);
        }

        // Entries are read again here only to say where each one stands; a
        // table of the catalog keeps its entry while it has no record, so
        // only an entry that names no table and has no page leads nowhere.
        std::unordered_set<std::string> tableNames;
        for (const Table& t : db_.Tables) tableNames.insert(t.Name());
        // The two catalog names always count as tables, so their entries never give
        // EntryWithoutPage; a catalog table whose object has no page is reported below as
        // CatalogTableWithoutPages instead.
        tableNames.insert("systables");
        tableNames.insert("sysfields");
        // The first entry of each name is the one every lookup finds.
        struct FirstEntry {
            std::size_t page, offset;
            std::int32_t object;
        };
        std::unordered_map<std::string, FirstEntry> firstOf;
        for (std::size_t i = 0; i < db_.Pages.size(); ++i) {
            const PageRec& p = db_.Pages[i];
            if (p.ObjectId != TableMapObjectId) continue;
            for (std::size_t k = 0; k < TableMapEntry::Count; ++k) {
                // Entry k starts at First + Stride * k in the page. Its name is read with zero
                // bytes skipped, and an empty name marks an unused slot.
                const std::size_t e = TableMapEntry::First + TableMapEntry::Stride * k;
                const std::string name = BytesToStrSkipZeros(Bytes(p.Data).subspan(e + TableMapEntry::Name, TableMapEntry::NameSize));
                if (name.empty()) continue;
                const std::int32_t object = LoadI32(p.Data, e + TableMapEntry::ObjectId);
                // try_emplace keeps the first entry of each name. A later entry with the same name
                // and the same object falls through and is judged like any other. One with a
                // different object is reported as DuplicateEntryName and not judged further.
                const auto [first, added] = firstOf.try_emplace(name, FirstEntry{i, e, object});
                if (!added && first->second.object != object) {
                    HealthAnomaly a{HealthKind::DuplicateEntryName};
                    a.Page = i;
                    a.Offset = e;
                    a.Detail = "\"" + name + "\", object " + std::to_string(object) + "; the first entry names object " +
                               std::to_string(first->second.object);
                    Emit(a);
                    continue;
                }
                // An entry leads somewhere if its object has a page, or if its name is a catalog
                // table, even one with no records yet.
                if (withPages.contains(object) || tableNames.contains(name)) continue;
                HealthAnomaly a{HealthKind::EntryWithoutPage};
                a.Page = i;
                a.Offset = e;
                a.Detail = "\"" + name + "\", object " + std::to_string(object);
                Emit(a);
            }
        }
        // A catalog table without a page leaves the catalog, or every
        // table's fields, empty.
        for (const char* catalogTable : {"systables", "sysfields"}) {
            // Only the first entry of the name is looked at. A catalog table missing from the
            // directory altogether is reported by Catalog as TableNotInDirectory.
            const auto entry = firstOf.find(catalogTable);
            if (entry == firstOf.end() || withPages.contains(entry->second.object)) continue;
            HealthAnomaly a{HealthKind::CatalogTableWithoutPages};
            a.Page = entry->second.page;
            a.Offset = entry->second.offset;
            a.Detail = std::string("\"") + catalogTable + "\", object " + std::to_string(entry->second.object);
            Emit(a);
        }
        return true;
    }

    // Must run before TableFields, since it fills rowAt_, which AtTable uses to place each table,
    // and noFieldRows_.
    void Catalog() {
        LocateCatalogRows();
        std::unordered_set<std::string> inDirectory;
        for (const TableMapRec& e : db_.TableMap) inDirectory.insert(e.Name);
        for (const char* catalogTable : {"systables", "sysfields"}) {
            if (inDirectory.contains(catalogTable)) continue;
            HealthAnomaly a{HealthKind::TableNotInDirectory};
            a.Detail = std::string("\"") + catalogTable + "\": the catalog is read from the pages of object 0";
            Emit(a);
        }
        // Every table without a field row: one finding for the catalog
        // rather than one per table.
        bool anyTable = false, anyField = false;
        // Catalog tables are left out: a file whose only tables are the catalog's gives no
        // finding, and one field row in any other table clears it.
        for (const Table& t : db_.Tables) {
            if (IsCatalogTable(t)) continue;
            anyTable = true;
            anyField = anyField || !t.Fields.empty();
        }
        // Setting noFieldRows_ keeps TableFields from repeating TableWithoutFields for every
        // table. The count in the detail includes the catalog tables.
        if (anyTable && !anyField) {
            HealthAnomaly a{HealthKind::CatalogWithoutFields};
            a.Detail = std::to_string(db_.Tables.size()) + " tables, not one field row";
            Emit(a);
            noFieldRows_ = true;
        }
        // Maps a table number to the index of the first table holding it, so each later holder is
        // reported against that index.
        std::unordered_map<std::int32_t, std::size_t> firstWithNumber;
        for (std::size_t i = 0; i < db_.Tables.size(); ++i) {
            const Table& t = db_.Tables[i];
            if (!inDirectory.contains(t.Name())) {
                HealthAnomaly a = AtTable(HealthKind::TableNotInDirectory, i);
                a.Detail = "its records are read from the pages of object 0";
                Emit(a);
            }
            // Example: if tables 2 and 5 are both numbered 7, one SharedTableNumber is reported at
            // table 5, reading "number 7, as table 2".
            const auto [first, added] = firstWithNumber.try_emplace(t.Row.TableId(), i);
            if (!added) {
                HealthAnomaly a = AtTable(HealthKind::SharedTableNumber, i);
                a.Detail = "number " + std::to_string(t.Row.TableId()) + ", as table " + std::to_string(first->second);
                Emit(a);
            }
        }
    }

    // A table's fields and stride, from the catalog alone.
    void TableFields(std::size_t index) {
        const Table& table = db_.Tables[index];
        // Skipped when Catalog already reported that no table has field rows, and for the catalog
        // tables, whose field rows are optional.
        if (table.Fields.empty() && !noFieldRows_ && !IsCatalogTable(table)) {
            HealthAnomaly a = AtTable(HealthKind::TableWithoutFields, index);
            a.Detail = "number " + std::to_string(table.Row.TableId()) + ": only the record trailer is shown";
            Emit(a);
        }
        // The loop indexes Fields with the plans' index, so it relies on one plan per field, in
        // field order.
        const std::vector<FieldPlan> plans = detail::PlanFields(table);
        // The fields' bytes only: a trailer read from the next record's
        // first bytes is how the format closes a record whose fields fill
        // its whole stride, but a field that reaches into the next record
        // shows bytes of two records as one value.
        std::int64_t recordBytes = 0;
        for (std::size_t f = 0; f < plans.size(); ++f) {
            const std::int32_t declared = table.Fields[f].EffectiveLength();
            recordBytes += FieldBytes(plans[f]);
            // Raw is the plan of every type code the decoder does not know.
            if (plans[f].kind == FieldPlan::Kind::Raw && table.Fields[f].TypeCode() != TypeCode::Binary) {
                HealthAnomaly a = AtTable(HealthKind::UnknownTypeCode, index);
                a.Field = f;
                a.Detail = "type code " + std::to_string(table.Fields[f].TypeCode()) + ": its bytes are shown in hexadecimal";
                Emit(a);
            }
            // A negative length is reported instead of a width mismatch, never as well as one.
            if (declared < 0) {
                HealthAnomaly a = AtTable(HealthKind::NegativeFieldLength, index);
                a.Field = f;
                a.Detail = "length " + std::to_string(declared);
                Emit(a);
            } else if (const auto width = FixedWidth(plans[f]); width && *width != declared) {
                HealthAnomaly a = AtTable(HealthKind::InconsistentFieldLength, index);
                a.Field = f;
                a.Detail = "length " + std::to_string(declared) + ", takes " + std::to_string(*width);
                Emit(a);
            }
        }

        // The overlap check needs a positive stride, so a stride of 0 or less is reported and the
        // overlap check is skipped.
        const detail::RecordPages pages(table);
        if (pages.Stride() <= 0) {
            HealthAnomaly a = AtTable(HealthKind::StrideNotPositive, index);
            a.Detail = "DataSize " + std::to_string(table.DataSize()) + ", stride " + std::to_string(pages.Stride());
            Emit(a);
        } else if (recordBytes > pages.Stride()) {
            // Only where a page holds two records or more do they overlap.
            for (const std::uint32_t i : db_.Pages.PagesOf(pages.ObjectId())) {
                if (pages.Count(pages.Claimed(db_.Pages[i])) < 2) continue;
                HealthAnomaly a = AtTable(HealthKind::RecordsOverlap, index);
                a.Page = i;
                // The offset points at where the second record starts, the first byte the previous
                // record's fields overrun.
                a.Offset = PageHeader::Size + static_cast<std::size_t>(pages.Stride());
                a.Detail = "a record's fields take " + std::to_string(recordBytes) + " bytes, the stride is " +
                           std::to_string(pages.Stride());
                Emit(a);
                // One finding per table: the first page with two records is enough.
                break;
            }
        }
    }

    // A table's records, as the decoder meets them.
    void TableRecords(std::size_t index) {
        const Table& table = db_.Tables[index];
        // Turns each decoder anomaly into a health anomaly at the decoder's page, offset and
        // record, with this table attached.
        const AnomalySink hook = [&](const DecodeAnomaly& d) {
            const auto kind = FromDecoder(d.Kind);
            if (!kind) return;
            HealthAnomaly a{*kind};
            a.Page = d.PageIndex;
            a.Offset = d.Offset;
            a.Table = &table;
            a.TableIndex = index;
            a.Record = d.Record;
            // A record count beyond the page belongs to the page, so the detail gives the count it
            // claims. Otherwise, a field index past the table's fields stands for the record
            // trailer.
            if (d.Kind == AnomalyKind::RecordCountBeyondPage)
                a.Detail = "claims " + std::to_string(db_.Pages[d.PageIndex].RecordCount()) + " records";
            else if (d.Field < table.Fields.size()) a.Field = d.Field;
            else a.Detail = "the trailer";
            Emit(a);
        };
        // The walker calls the hook as it decodes. The no-op visitor and the empty progress
        // callback leave only the reporting.
        detail::RecordWalker walker(db_, table, hook);
        DamageOnly visitor;
        walker.WalkTable(visitor, [](std::uint64_t) {});
    }

private:
    // The catalog's rows for itself: whether they have field rows is the
    // file's choice.
    static bool IsCatalogTable(const Table& t) {
        const std::string name = t.Name();
        return name == "systables" || name == "sysfields";
    }

    // Counting happens before the sink is called and whether or not a sink was given, so the
    // counts hold even with an empty sink.
    void Emit(const HealthAnomaly& a) {
        ++counts_.ByKind[static_cast<std::size_t>(a.Kind)];
        ++counts_.Total;
        if (sink_) sink_(a);
    }

    // A table's anomalies point at its systables row when one was located for its index; otherwise
    // Page and Offset stay unset.
    HealthAnomaly AtTable(HealthKind kind, std::size_t index) const {
        HealthAnomaly a{kind};
        a.Table = &db_.Tables[index];
        a.TableIndex = index;
        if (index < rowAt_.size()) {
            a.Page = rowAt_[index].first;
            a.Offset = rowAt_[index].second;
        }
        return a;
    }

    // Where each table's "systables" row stands, in catalog order (the rows
    // the catalog took, read again for their places only).
    void LocateCatalogRows() {
        // Rows are taken in page order, and a nonzero first name byte marks a used row.
        const std::int32_t id = FindObjectId(db_, "systables");
        rowAt_.reserve(db_.Tables.size());
        // Stops once there are as many places as tables. rowAt_[i] is taken as the place of
        // Tables[i], which holds when the catalog was built from these same rows in this order.
        for (std::size_t i = 0; i < db_.Pages.size() && rowAt_.size() < db_.Tables.size(); ++i) {
            const PageRec& p = db_.Pages[i];
            if (p.ObjectId != id) continue;
            for (std::size_t k = 0; k < TableRow::PerPage; ++k) {
                const std::size_t at = PageHeader::Size + TableRow::Size * k;
                if (p.Data[at + TableRow::OffName] != 0) rowAt_.emplace_back(i, at);
            }
        }
    }

    const Database& db_;
    const HealthSink& sink_;
    HealthCounts counts_;
    // Each table's systables row as (page index, byte offset in the page).
    std::vector<std::pair<std::size_t, std::size_t>> rowAt_;
    // Set by Catalog when no table other than the catalog's has a field row.
    bool noFieldRows_ = false;
};

}  // namespace

// A NoDirectory count decides the verdict alone; otherwise any count at all makes the file
// damaged.
HealthVerdict VerdictOf(const HealthCounts& counts) {
    if (counts.Of(HealthKind::NoDirectory) != 0) return HealthVerdict::NotADatabase;
    return counts.Sound() ? HealthVerdict::Sound : HealthVerdict::Damaged;
}

// progress is called with a table's index before that table's fields and records are checked, and
// is not called again after the last table.
HealthCounts CheckHealth(const Database& db, const HealthSink& sink, const std::function<void(std::size_t)>& progress) {
    Checker checker(db, sink);
    if (!checker.FileAndDirectory()) return checker.Counts();
    checker.Catalog();
    for (std::size_t i = 0; i < db.Tables.size(); ++i) {
        if (progress) progress(i);
        checker.TableFields(i);
        checker.TableRecords(i);
    }
    return checker.Counts();
}

// The same steps as CheckHealth, without TableRecords and without progress.
HealthCounts CheckStructure(const Database& db, const HealthSink& sink) {
    Checker checker(db, sink);
    if (!checker.FileAndDirectory()) return checker.Counts();
    checker.Catalog();
    for (std::size_t i = 0; i < db.Tables.size(); ++i) checker.TableFields(i);
    return checker.Counts();
}

}  // namespace qelm

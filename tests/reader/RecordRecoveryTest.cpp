// Deleted records found again, checked against the truth the generator keeps
// beside each file: over the records reported at high or medium confidence,
// nothing where nothing was deleted and every value the one the record had
// while it was live; and nearly every whole deleted record found.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "DeletedRecords.h"
#include "Fixtures.h"
#include "RecordOrder.h"
#include "RecordRecovery.h"
#include "SampleDatabase.h"
#include "TableRowSource.h"
#include "TextCollation.h"
#include "TypedRecord.h"

namespace qelm::test {
namespace {

using Key = std::pair<std::string, std::uint64_t>;  // table, offset

// A record's values as comparable text: type and value per field, then the trailer.
std::string ValuesText(const TypedRecord& r) {
    std::string s;
    const auto one = [&](const FieldValue& v) {
        s += std::to_string(static_cast<int>(v.Type)) + ":";
        switch (v.Type) {
            case ValueType::Integer:
            case ValueType::DateTime: s += std::to_string(v.Integer); break;
            case ValueType::Text: s += v.Text; break;
            case ValueType::Bytes:
                for (std::uint8_t b : v.Raw) s += std::to_string(b) + ".";
                break;
            case ValueType::Null: break;
        }
        s += "|";
    };
    for (const FieldValue& v : r.Fields) one(v);
    one(r.Trailer);
    return s;
}

// Every live record of every table, by table and offset.
std::map<Key, std::string> LiveValues(const Database& db) {
    std::map<Key, std::string> out;
    for (const Table& t : db.Tables)
        DecodeTypedRecords(db, t, [&](const TypedRecord& r) { out[{t.Name(), r.Offset}] = ValuesText(r); });
    return out;
}

struct Score {
    std::uint64_t reported = 0, right = 0, truth = 0, found = 0;
    std::vector<std::string> wrong;  // what was reported that should not have been
    double Precision() const { return reported ? double(right) / double(reported) : 1.0; }
    double Recall() const { return truth ? double(found) / double(truth) : 1.0; }
    void Add(const Score& o) {
        reported += o.reported, right += o.right, truth += o.truth, found += o.found;
        wrong.insert(wrong.end(), o.wrong.begin(), o.wrong.end());
    }
};

Score Evaluate(std::uint32_t seed, std::size_t records) {
    const testdb::DeletedDatabase d = testdb::MakeDeletedDatabase({seed, records});
    const Database before = DatabaseOf(d.before);
    const Database after = DatabaseOf(d.after);
    const std::map<Key, std::string> was = LiveValues(before);
    std::map<Key, std::string> deleted, noise;
    for (const auto& e : d.truth.deleted) deleted[{e.table, e.offset}] = e.kind;
    for (const auto& e : d.truth.noise) noise[{e.table, e.offset}] = e.kind;

    Score s;
    s.truth = deleted.size();
    RecordRecovery recovery(after);
    std::set<Key> found;
    for (const Table& t : after.Tables) {
        recovery.ForEach(
            t,
            [&](const TypedRecord& r, const RecoveredInfo& info) {
                ++s.reported;
                const Key key{t.Name(), r.Offset};
                const auto truth = deleted.find(key);
                const auto live = was.find(key);
                if (truth != deleted.end() && live != was.end() && live->second == ValuesText(r)) {
                    ++s.right;
                    found.insert(key);
                    return;
                }
                const auto n = noise.find(key);
                s.wrong.push_back("seed " + std::to_string(seed) + " " + t.Name() + " @" + std::to_string(r.Offset) + " " +
                                  std::string(RecoveryMethodName(info.Method)) + " " +
                                  std::string(ConfidenceName(info.Level)) + " (" +
                                  (n != noise.end() ? n->second : truth != deleted.end() ? "wrong values" : "not deleted") +
                                  "): " + info.Reasons);
            },
            Confidence::Medium);
    }
    s.found = found.size();
    return s;
}

TEST(RecordRecovery, GeneratedPhoneTablesMeetThePrecisionAndRecallGoals) {
    Score total;
    for (std::uint32_t seed = 1; seed <= 12; ++seed) total.Add(Evaluate(seed, 240));
    std::printf("recovery over 12 generated files: precision %.4f (%llu of %llu), recall %.4f (%llu of %llu)\n",
                total.Precision(), static_cast<unsigned long long>(total.right),
                static_cast<unsigned long long>(total.reported), total.Recall(),
                static_cast<unsigned long long>(total.found), static_cast<unsigned long long>(total.truth));
    for (const std::string& w : total.wrong) ADD_FAILURE() << w;
    EXPECT_GE(total.Precision(), 0.99);
    EXPECT_GE(total.Recall(), 0.95);
    EXPECT_GT(total.truth, 500u);
}

// A stale copy is left out by all of its bytes, whatever bytes the search
// for copies looks at first: the live records here differ from each other
// in two bytes only, and each slot past the count differs from one live
// record in one byte, at every position of the record in turn. Every such
// slot is a candidate; the byte-for-byte copy of a live record and the
// repeat of a candidate are not.
TEST(RecordRecovery, OnlyByteForByteCopiesOfLiveRecordsAndRepeatsAreLeftOut) {
    using namespace testdb;
    constexpr std::size_t Live = 20;
    DatabaseBuilder b;
    auto& table = b.AddTable("contacts", 30, {{"id", Int, 4}, {"name", Char, 24}, {"amount", Int, 4}});
    std::vector<std::vector<std::uint8_t>> live;
    for (std::size_t r = 0; r < Live; ++r) {
        Record rec;
        rec.Int(static_cast<std::uint32_t>(r + 1)).Char("the same name", 24).Int(static_cast<std::uint32_t>(1000 + r))
            .Raw(std::string(12, '\x07'));
        live.push_back(rec.Bytes());
        b.AddRecord(table, rec);
    }
    const std::size_t stride = live[0].size();
    std::vector<std::size_t> expected;  // the slots to be reported
    const auto add = [&](const std::vector<std::uint8_t>& bytes) {
        Record rec;
        rec.Raw(std::string(bytes.begin(), bytes.end()));
        b.AddRecord(table, rec);
    };
    for (std::size_t at = 0; at < stride; ++at) {
        std::vector<std::uint8_t> changed = live[at % Live];
        changed[at] ^= 0x5A;
        expected.push_back(Live + at);
        add(changed);
    }
    add(live[3]);  // a stale copy
    std::vector<std::uint8_t> repeat = live[0];
    repeat[0] ^= 0x5A;
    add(repeat);  // a repeat of the first candidate
    FileImage image = b.Build();
    std::size_t recordPage = image.Pages().size();
    for (std::size_t i = 0; i < image.Pages().size(); ++i) {
        const auto& bytes = image.Pages()[i].bytes;
        if (bytes[26] == 0xFF && bytes[27] == 0xFF && bytes[28] == 30 && bytes[29] == 0) recordPage = i;
    }
    ASSERT_LT(recordPage, image.Pages().size());
    image.Pages()[recordPage].PutU32(20, static_cast<std::uint32_t>(Live));

    const Database db = DatabaseOf(image);
    RecordRecovery recovery(db);
    std::vector<std::size_t> reported;
    const auto contacts = std::find_if(db.Tables.begin(), db.Tables.end(), [](const Table& t) { return t.Name() == "contacts"; });
    ASSERT_NE(contacts, db.Tables.end());
    recovery.ForEach(*contacts, [&](const TypedRecord&, const RecoveredInfo& info) {
        EXPECT_EQ(info.PageIndex, recordPage);
        EXPECT_EQ(info.Method, RecoveryMethod::Slack);
        reported.push_back(static_cast<std::size_t>(info.Start - 32) / stride);
    });
    EXPECT_EQ(reported, expected);
}

const Table& TableNamed(const Database& db, std::string_view name) {
    const auto it = std::find_if(db.Tables.begin(), db.Tables.end(), [&](const Table& t) { return t.Name() == name; });
    if (it == db.Tables.end()) throw std::runtime_error("no table " + std::string(name));
    return *it;
}

// What a viewer keeps of a recovered record, its locator, leads back to the
// record ForEach hands over: the same place, method and confidence, and the
// same reasons made again.
TEST(RecordRecovery, LocatorsLeadBackToWhatForEachFinds) {
    const testdb::DeletedDatabase d = testdb::MakeDeletedDatabase({3, 240});
    const Database db = DatabaseOf(d.after);
    RecordRecovery recovery(db);
    std::size_t seen = 0;
    for (const Table& t : db.Tables) {
        std::vector<RecoveredInfo> found;
        recovery.ForEach(t, [&](const TypedRecord&, const RecoveredInfo& info) { found.push_back(info); });
        const RecoveredLocators located = recovery.Locate(t);
        ASSERT_EQ(located.size(), found.size()) << t.Name();
        for (std::size_t k = 0; k < found.size(); ++k) {
            const RecoveredInfo again = recovery.Describe(t, located[k], k + 1);
            EXPECT_EQ(again.Offset, found[k].Offset);
            EXPECT_EQ(again.PageIndex, found[k].PageIndex);
            EXPECT_EQ(again.Method, found[k].Method);
            EXPECT_EQ(again.Level, found[k].Level);
            EXPECT_EQ(again.Reasons, found[k].Reasons) << t.Name() << " #" << k + 1;
            ++seen;
        }
    }
    EXPECT_GT(seen, 100u);
}

// A row source given a table's locators shows its recovered records after
// the live rows, which stay as they were: "У1", "У2", ... in column 0, the
// values decoded as the live ones are, read cell by cell (through the cache,
// in chunks that cross from the live records to the recovered ones) or in
// one pass alike.
TEST(RecordRecovery, RowSourceShowsRecoveredRowsAfterTheLiveOnes) {
    const testdb::DeletedDatabase d = testdb::MakeDeletedDatabase({5, 240});
    const Database db = DatabaseOf(d.after);
    RecordRecovery recovery(db);
    std::size_t tables = 0;
    for (const Table& t : db.Tables) {
        auto located = std::make_shared<const RecoveredLocators>(recovery.Locate(t));
        if (located->empty()) continue;
        ++tables;
        const TableRowSource live(db, t), both(db, t, TextMode::Ansi, located);
        ASSERT_EQ(both.RecordCount(), live.RecordCount());
        ASSERT_EQ(both.RowCount(), HeaderRowCount + live.RecordCount() + located->size());
        std::vector<std::vector<std::string>> rows;
        both.ForEachRow(0, both.RowCount(), [&](std::string_view first, std::span<const std::string> rest) {
            rows.emplace_back(1, std::string(first));
            rows.back().insert(rows.back().end(), rest.begin(), rest.end());
        });
        ASSERT_EQ(rows.size(), both.RowCount());
        RecordRangeDecoder decoder(db, t);
        for (std::uint64_t r = 0; r < both.RowCount(); ++r) {
            const bool recovered = r >= HeaderRowCount + live.RecordCount();
            EXPECT_EQ(both.RecoveredAt(r) != nullptr, recovered) << r;
            for (std::size_t c = 0; c < both.ColCount(); ++c) {
                EXPECT_EQ(both.Cell(r, c), rows[r][c]) << t.Name() << " row " << r << " col " << c;
                if (!recovered) {
                    EXPECT_EQ(both.Cell(r, c), live.Cell(r, c)) << t.Name() << " row " << r << " col " << c;
                }
            }
            if (!recovered) continue;
            const std::uint64_t k = r - HeaderRowCount - live.RecordCount();
            EXPECT_EQ(rows[r][0], "\xD3" + std::to_string(k + 1));
            const RecoveredLocator& at = (*located)[k];
            decoder.DecodePage(at.Page, at.Slot, at.Slot + 1, [&](RecordCells& cells) {
                EXPECT_EQ(std::vector<std::string>(rows[r].begin() + 1, rows[r].end()), cells) << t.Name() << " row " << r;
            });
        }
    }
    EXPECT_GT(tables, 3u);
}

// A sort by a column orders the live records among themselves, then the
// recovered ones among themselves, both by the column; column 0 keeps each
// part in its order (reversed, descending).
TEST(RecordRecovery, RecoveredRecordsSortAmongThemselvesAfterTheLiveOnes) {
    const Database db = DatabaseOf(testdb::SampleDatabase());
    const Table& phones = TableNamed(db, "pbphoneline");
    RecordRecovery recovery(db);
    const RecoveredLocators located = recovery.Locate(phones);
    ASSERT_EQ(located.size(), 3u);
    const TextCollation collation = TextCollation::ByteOrder();
    const std::size_t numberColumn = 4;  // after the record number: type, has_variabletype, prefnumtype, number
    ASSERT_EQ(phones.Fields[numberColumn - 1].Name(), "number");
    const auto sorted = [&](std::size_t column, bool descending) {
        return *SortRecordsByColumn(db, phones, column, descending, collation, {}, {}, TextMode::Ansi, located);
    };
    // The recovered numbers: "+7 903 700-80-90", "+7 499 250-11-22", "8 800 100-00-00" (records 4, 5, 6).
    const std::vector<std::uint32_t> ascending = sorted(numberColumn, false), descending = sorted(numberColumn, true);
    ASSERT_EQ(ascending.size(), 7u);
    EXPECT_EQ(std::vector<std::uint32_t>(ascending.begin() + 4, ascending.end()), (std::vector<std::uint32_t>{5, 4, 6}));
    EXPECT_EQ(std::vector<std::uint32_t>(descending.begin() + 4, descending.end()), (std::vector<std::uint32_t>{6, 4, 5}));
    for (const auto* order : {&ascending, &descending}) {
        std::vector<std::uint32_t> live(order->begin(), order->begin() + 4);
        std::sort(live.begin(), live.end());
        EXPECT_EQ(live, (std::vector<std::uint32_t>{0, 1, 2, 3}));
    }
    EXPECT_EQ(sorted(0, true), (std::vector<std::uint32_t>{3, 2, 1, 0, 6, 5, 4}));
    EXPECT_EQ(sorted(0, false), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6}));
}

}  // namespace
}  // namespace qelm::test

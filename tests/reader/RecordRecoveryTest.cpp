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
#include "RecordRecovery.h"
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

}  // namespace
}  // namespace qelm::test

/*
 * Builds two test databases with DatabaseBuilder. SampleDatabase declares each table, adds records
 * built field by field with Record, and calls Build. It then edits the built pages in place to
 * leave deleted records behind: it lowers record counts, appends a page whose count is 0, and
 * appends a page of an object that no directory entry names. WriteLargeDatabase lets the builder
 * write only the directory and catalog pages. It then streams record pages of one table straight
 * to the file, writing each page header by hand in the layout FileImage::Add uses.
 */
#include "SampleDatabase.h"

#include <fstream>
#include <stdexcept>

namespace qelm::testdb {

namespace {

// 2024-03-15 09:30:00 and friends, as stored: seconds since 1970 times 65536.
constexpr std::int64_t Stamp(std::int64_t seconds) { return seconds * 65536; }

}  // namespace

FileImage SampleDatabase() {
    DatabaseBuilder b;

    auto& phone = b.AddTable("pbphoneline", 10, {
        {"v_phonerecordtype", Byte, 1},
        {"has_variabletype", Byte, 3},
        {"v_phoneprefnumtype", Byte, 2},
        {"number", VarChar, 24},
        {"ext", NVarChar, 10},
        {"contactid", Int, 4},
    });
    const struct { int type; const char* number; const char16_t* ext; std::uint32_t contact; } lines[] = {
        {1, "+7 495 123-45-67", u"101", 1},
        {2, "+7 916 555-00-11", u"", 2},
        {1, "8 (812) 320-20-20", u"\u0434\u043e\u0431.5", 3},  // "доб.5"
        {3, "112", u"", 0xFFFFFFFFu},
    };
    // Builds one 58-byte phone line: 1+3+2 bytes of type fields, 25 for the number (24 plus its
    // length byte), 11 for the extension, 4 for the contact and the 12 trailing bytes every record
    // carries. phoneStride below repeats this sum, so the two must change together.
    const auto phoneLine = [](int type, const char* number, const char16_t* extension, std::uint32_t contact) {
        Record r;
        r.Byte(static_cast<std::uint32_t>(type)).Byte(0x010203, 3).Byte(0x0102, 2).VarChar(number, 24);
        // "ext" is read from field offset 1: the units start one byte in.
        const std::string ext = Utf16Bytes(extension);
        // One zero byte, the UTF-16 units, then zeros up to 11 bytes in all. The padding count
        // holds only while an extension stays within 5 units (10 bytes); "доб.5" fills it exactly.
        r.Raw(std::string(1, '\0') + ext).Raw(std::string(10 - ext.size(), '\0'));
        // The all-ones contact selects a NULL field instead of an int, as the emergency line in
        // the table above does.
        if (contact == 0xFFFFFFFFu) r.Null(); else r.Int(contact);
        // The 12 trailing bytes: AddRecord takes the table's data size as the record size minus
        // these 12.
        r.Raw("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C");
        return r;
    };
    for (const auto& l : lines) b.AddRecord(phone, phoneLine(l.type, l.number, l.ext, l.contact));
    // A stale copy past the count: a line before the last was deleted and
    // the ones after it moved down a slot, the last slot still holding its
    // old record. Never a deleted record.
    b.AddRecord(phone, phoneLine(3, "112", u"", 0xFFFFFFFFu));

    auto& contacts = b.AddTable("\xCA\xEE\xED\xF2\xE0\xEA\xF2\xFB", 11, {  // "Контакты" in Windows-1251
        {"id", Int, 4},
        {"lastname", Char, 20},
        {"firstname", NChar, 12},
        {"email", VarChar, 40},
        {"note", NVarChar, 40},
        {"v_grouptype", Byte, 2},
    });
    const struct { const char* last; const char16_t* first; const char* email; const char16_t* note; } people[] = {
        {"\xC8\xE2\xE0\xED\xEE\xE2", u"\u0418\u0432\u0430\u043d", "ivanov@example.ru", u"\u0414\u0440\u0443\u0433"},
        {"\xCF\xE5\xF2\xF0\xEE\xE2\xE0", u"\u041c\u0430\u0440\u0438\u044f", "m.petrova@example.ru", u"Caf\u00e9 \u2116 5"},
        {"Smith", u"John", "john@example.com", u"\u65e5\u672c"},  // characters outside the code page
        {"\xD1\xE8\xE4\xEE\xF0\xEE\xE2", u"\u041f\u0451\u0442\u0440", "\xd0\xbf\xd1\x91\xd1\x82\xd1\x80@\xd0\xbf\xd0\xbe\xd1\x87\xd1\x82\xd0\xb0.\xd1\x80\xd1\x84", u""},
    };
    // id keeps counting past this loop into the deleted contacts below, so they get ids 5 and 6,
    // and the dropped phone lines point at contact 5.
    std::uint32_t id = 1;
    for (const auto& p : people) {
        Record r;
        // NChar counts units, so 12 here writes 24 bytes; NVarChar counts bytes, so 40 writes 40
        // bytes plus a length byte. The record totals 144 bytes, a data size of 132.
        r.Int(id).Char(p.last, 20).NChar(p.first, 12).VarChar(p.email, 40).NVarChar(p.note, 40).Word(static_cast<std::uint16_t>(id % 3));
        r.Raw(std::string(12, '\x5A'));
        b.AddRecord(contacts, r);
        ++id;
    }

    auto& calendar = b.AddTable("calendar", 12, {
        {"subject", VarChar, 32},
        {"s_startdatetime", DateTime, 8},
        {"s_expirydatetime", DateTime, 8},
        {"v_alarmbeforeunit", Byte, 2},
        {"location", NVarChar, 16},
        {"flags", 5, 4},
    });
    const std::string longSubject =
        "\xd0\x95\xd0\xb6\xd0\xb5\xd0\xbd\xd0\xb5\xd0\xb4\xd0\xb5\xd0\xbb\xd1\x8c\xd0\xbd\xd0\xb0\xd1\x8f "
        "\xd0\xbf\xd0\xbb\xd0\xb0\xd0\xbd\xd1\x91\xd1\x80\xd0\xba\xd0\xb0: review of the quarterly plan, budget, "
        "hiring and the roadmap for the next release, with notes from every team.";
    const std::uint32_t longRef = b.AddLongText(calendar, longSubject.substr(28));
    const std::uint32_t wideRef = b.AddLongText(calendar, Utf16Bytes(u" \u043a\u043e\u0440\u043f\u0443\u0441 2, \u044d\u0442\u0430\u0436 3"));
    const struct { bool longText; const char* subject; std::int64_t start; std::int64_t expiry; bool wideLong; } events[] = {
        {false, "\xd0\x92\xd1\x81\xd1\x82\xd1\x80\xd0\xb5\xd1\x87\xd0\xb0", Stamp(1710495000), Stamp(1710498600), false},
        {true, nullptr, Stamp(1710752400), Stamp(1710756000), true},
        {false, "New year", Stamp(1704067200), Stamp(1704067200), false},
        {false, "Before 1970", Stamp(-86400 * 365), 0, false},
    };
    for (const auto& e : events) {
        Record r;
        // With n = 32, LongVar writes a 4-byte reference, 28 head bytes and the 255 marker: 33
        // bytes, the same width as VarChar(…, 32).
        if (e.longText) r.LongVar(longRef, longSubject.substr(0, 28), 32);
        else r.VarChar(e.subject, 32);
        // The expiry is preceded by 3 filler bytes of 0xEE, which a reader must skip before the 8
        // value bytes.
        r.DateTime(e.start).DateTime(e.expiry, 3).Word(15);
        // With n = 16, 12 bytes stay inline; the 10-byte UTF-16 head is padded with 2 zeros.
        if (e.wideLong) r.LongVar(wideRef, Utf16Bytes(u"\u041e\u0444\u0438\u0441\u002c"), 16);
        else r.NVarChar(u"\u041c\u043e\u0441\u043a\u0432\u0430", 16);
        r.Raw("\xDE\xAD\xBE\xEF");
        // The length is passed explicitly because the literal starts with zero bytes. Without it
        // the string would stop at the first zero and be empty.
        r.Raw(std::string("\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01", 12));
        b.AddRecord(calendar, r);
    }

    auto& task = b.AddTable("task", 13, {
        {"title", Char, 24},
        {"s_startdatetime", DateTime, 8},
        {"s_alarmdatetime", DateTime, 8},
        {"s_expirydatetime", DateTime, 8},
        {"priority", Int, 4},
        {"numfields", Byte, 2},
        {"sortstartfield", Byte, 2},
    });
    const struct { const char* title; std::int64_t start; std::uint32_t priority; } tasks[] = {
        {"\xCF\xEE\xE7\xE2\xEE\xED\xE8\xF2\xFC \xE2 \xE1\xE0\xED\xEA", Stamp(1710486000), 1},  // "Позвонить в банк"
        {"Send the report", Stamp(1710590400), 0xFFFFFFFFu},
        {"\xCA\xF3\xEF\xE8\xF2\xFC \xF5\xEB\xE5\xE1", -1, 3},  // "Купить хлеб"
    };
    for (const auto& t : tasks) {
        Record r;
        // The alarm is 900 s before the start and the expiry one day after it. The two 2-byte
        // skips make the record 24+10+10+8+4+2+2+12 = 72 bytes, the taskStride used below.
        r.Char(t.title, 24).DateTime(t.start, 2).DateTime(t.start - Stamp(900), 2).DateTime(t.start + Stamp(86400));
        if (t.priority == 0xFFFFFFFFu) r.Null(); else r.Int(t.priority);
        r.Word(7).Word(1).Raw(std::string(12, '\x11'));
        b.AddRecord(task, r);
    }

    auto& groups = b.AddTable("pbgroups", 14, {
        {"v_clspbpath", Byte, 2}, {"v_clpbnumtype", Byte, 2}, {"v_clmptyid", Byte, 2},
        {"v_clpbdualid", Byte, 2}, {"v_clexceptflag", Byte, 2}, {"v_indexid", Byte, 2},
        {"v_clrecordtype", Byte, 2}, {"v_phoneprefemailtype", Byte, 2}, {"v_phonerecordtype", Byte, 2},
        {"v_simrecordtype", Byte, 2}, {"name", Char, 16},
    });
    for (std::uint16_t g = 1; g <= 3; ++g) {
        Record r;
        // Each word is g*256+k, for example group 2, field 3 gives 0x0203.
        for (int k = 0; k < 10; ++k) r.Word(static_cast<std::uint16_t>(g * 256 + k));
        r.Char(g == 1 ? "\xD1\xE5\xEC\xFC\xFF" : g == 2 ? "\xD0\xE0\xE1\xEE\xF2\xE0" : "Friends", 16);  // "Семья", "Работа"
        b.AddRecord(groups, r);
    }

    // Tables with no records get directory, systables and sysfields rows but no record pages.
    b.AddTable("sysindexes", 15, {{"indexid", Int, 4}, {"tablename", Char, 32}});
    b.AddTable("notes", 16, {{"id", Int, 4}, {"text", VarChar, 64}});  // a table without records

    // Deleted records, left where a phone leaves them: two more contacts
    // whose page's count was lowered past them (slack), a page of the task
    // table whose count was set to 0 with two tasks still in it (emptied),
    // and a dropped page of phone lines (below).
    const struct { const char* last; const char16_t* first; const char* email; } gone[] = {
        {"\xCE\xF0\xEB\xEE\xE2\xE0", u"\u041e\u043b\u044c\u0433\u0430", "olga@example.ru"},  // "Орлова", "Ольга"
        {"Brown", u"Kate", "kate.brown@example.com"},
    };
    // These records are appended to the contacts table after all other tables were declared. Build
    // lays out records table by table, so they still follow the four live contacts in the same run
    // of slots.
    for (const auto& p : gone) {
        Record r;
        r.Int(id).Char(p.last, 20).NChar(p.first, 12).VarChar(p.email, 40).NVarChar(u"", 40).Word(static_cast<std::uint16_t>(id % 3));
        r.Raw(std::string(12, '\x5A'));
        b.AddRecord(contacts, r);
        ++id;
    }
    FileImage image = b.Build();
    for (Page& p : image.Pages()) {
        // Bytes 26 and 28 are the low bytes of the page kind and object id that FileImage::Add
        // writes. Testing 0xFF picks record pages (kind -1) and skips long-text pages (kind 0).
        // The count at offset 20 drops to 4, so the slots after it hold the slack contacts and the
        // stale phone line.
        if (p.bytes[28] == 11 && p.bytes[26] == 0xFF) p.PutU32(20, 4);  // "Контакты": 6 records stored, 4 live
        if (p.bytes[28] == 10 && p.bytes[26] == 0xFF) p.PutU32(20, 4);  // "pbphoneline": 5 stored, 4 live
    }
    // Must equal the 72-byte task record (data size plus 12), so these slots line up with the ones
    // Build places.
    const std::size_t taskStride = 24 + 10 + 10 + 8 + 4 + 2 + 2 + 12;
    // The address is computed before the page is appended, so it equals the new page's own file
    // offset. The page has kind -1 and a record count of 0.
    Page& emptied = image.Add(13, -1, 0, static_cast<std::int32_t>(image.Pages().size() * kPageSize));
    const struct { const char* title; std::int64_t start; } deletedTasks[] = {
        {"\xC7\xE0\xEF\xE8\xF1\xE0\xF2\xFC\xF1\xFF \xEA \xE2\xF0\xE0\xF7\xF3", Stamp(1710320400)},  // "Записаться к врачу"
        {"Renew passport", Stamp(1710666000)},
    };
    for (std::size_t k = 0; k < 2; ++k) {
        Record r;
        const std::int64_t start = deletedTasks[k].start;
        r.Char(deletedTasks[k].title, 24).DateTime(start, 2).DateTime(start - Stamp(900), 2).DateTime(start + Stamp(86400))
            .Int(2).Word(7).Word(1).Raw(std::string(12, '\x11'));
        // Slots start at byte 32, right after the page header, as in Build.
        emptied.Put(32 + k * taskStride, r.Bytes().data(), r.Bytes().size());
    }
    // A dropped page: a record page of phone lines whose object no
    // directory entry names any more, three lines of a deleted contact on it.
    const std::size_t phoneStride = 1 + 3 + 2 + 25 + 11 + 4 + 12;
    // No table is declared with object 21, so no directory entry names this page; its count says 3
    // records.
    Page& dropped = image.Add(21, -1, 3, static_cast<std::int32_t>(image.Pages().size() * kPageSize));
    const Record droppedLines[] = {
        phoneLine(1, "+7 903 700-80-90", u"", 5),
        phoneLine(2, "+7 499 250-11-22", u"12", 5),
        phoneLine(4, "8 800 100-00-00", u"", 5),
    };
    for (std::size_t k = 0; k < 3; ++k)
        dropped.Put(32 + k * phoneStride, droppedLines[k].Bytes().data(), droppedLines[k].Bytes().size());
    return image;
}

std::uint64_t WriteLargeDatabase(const std::string& path, std::uint64_t bytes) {
    DatabaseBuilder b;
    auto& big = b.AddTable("bigtable", 20, {
        {"id", Int, 4}, {"kind", Word, 2}, {"flag", Byte, 1},
        {"code", Char, 12}, {"name", VarChar, 30}, {"amount", Int, 4},
    });
    // Set by hand because no record passes through AddRecord. Build writes it into the systables
    // row, and it must match the 54 bytes each record below writes before its 12 trailing bytes.
    big.dataSize = 4 + 2 + 1 + 12 + 31 + 4;
    const std::size_t stride = static_cast<std::size_t>(big.dataSize) + 12;
    const std::size_t perPage = (kPageSize - 32) / stride;
    FileImage head = b.Build();  // directory and catalog pages

    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    const std::string headBytes = head.Bytes();
    f.write(headBytes.data(), static_cast<std::streamsize>(headBytes.size()));
    // Rounds down to whole pages: a request of the head size plus 2.5 pages writes 2 record pages.
    // A request no larger than the head writes only the head and returns 0.
    const std::uint64_t pageCount = bytes > headBytes.size() ? (bytes - headBytes.size()) / kPageSize : 0;
    std::uint64_t id = 0;
    static const char* const kNames[] = {"alpha", "\xd0\xb1\xd0\xb5\xd1\x82\xd0\xb0", "gamma delta", "epsilon-zeta-eta"};
    for (std::uint64_t pg = 0; pg < pageCount; ++pg) {
        Page p;
        // The page address is its file offset: the head's page count plus pg, times kPageSize.
        p.PutU32(0, static_cast<std::uint32_t>((head.Pages().size() + pg) * kPageSize));
        // Every page is filled, so the count is always perPage.
        p.PutU32(20, static_cast<std::uint32_t>(perPage));
        p.PutU16(26, 0xFFFF);
        p.PutU32(28, 20);
        for (std::size_t k = 0; k < perPage; ++k, ++id) {
            Record r;
            // The code is "C" followed by id % 1000003, so id 1000004 gives "C1".
            std::string code = std::to_string(id % 1000003);
            code.insert(code.begin(), 'C');
            r.Int(static_cast<std::uint32_t>(id)).Word(static_cast<std::uint16_t>(id % 7)).Byte(id % 2)
                .Char(code, 12).VarChar(kNames[id % 4], 30).Int(static_cast<std::uint32_t>(id * 37 % 100000))
                .Raw(std::string(12, '\x42'));
            p.Put(32 + k * stride, r.Bytes().data(), r.Bytes().size());
        }
        f.write(reinterpret_cast<const char*>(p.bytes.data()), kPageSize);
    }
    // The stream is checked once after all pages are written; a failed write only shows up here.
    if (!f) throw std::runtime_error("cannot write " + path);
    // id has counted every record written, pageCount × perPage.
    return id;
}

}  // namespace qelm::testdb

// Times, in one run, the window's display of a table of a million records
// (grid rows and column sizing included) against decoding the same records
// alone, and sets the grid's memory against the bytes of the texts it holds.
// Usage: qelm_gui_bench [records]   (runs on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise)
#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "AnsiQt.h"
#include "Main.h"
#include "RecordDecoder.h"
#include "TableGrid.h"
#include "TestDatabase.h"

namespace {

using qelm::testdb::DatabaseBuilder;
using qelm::testdb::Record;

double Seconds(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A contact-like table: numbers, fixed texts and short varchar texts.
void BuildTable(DatabaseBuilder& b, int records) {
    auto& t = b.AddTable("contacts", 200,
                         {{"Id", qelm::testdb::Int, 4},
                          {"Kind", qelm::testdb::Byte, 1},
                          {"Name", qelm::testdb::Char, 16},
                          {"Phone", qelm::testdb::VarChar, 15},
                          {"Flags", qelm::testdb::Word, 2}});
    for (int i = 0; i < records; ++i) {
        const std::string n = std::to_string(i);
        b.AddRecord(t, Record()
                           .Int(static_cast<std::uint32_t>(i))
                           .Byte(static_cast<std::uint32_t>(i % 7))
                           .Char("Name " + n, 16)
                           .VarChar("+7 495 " + n, 15)
                           .Word(static_cast<std::uint16_t>(i * 3))
                           .Raw(std::string(12, '\x5A')));
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int records = argc > 1 ? std::atoi(argv[1]) : 1'000'000;

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("qelm_data.00"));
    const std::string path = FileSystemPath(file);
    {
        DatabaseBuilder b;
        BuildTable(b, records);
        b.Build().Save(path);
    }

    TfrmMain form;
    form.OpenDialog1->SetRunner(std::make_unique<FixedAnswerRunner>(file));
    form.btnOpenFileClick();
    const qelm::Database& db = form.Database();
    const qelm::Table* table = qelm::FindTable(db, "contacts");
    QTreeWidgetItem* node = form.tree->topLevelItem(0)->child(1)->child(0);
    if (table == nullptr || node == nullptr) return 1;

    // The node is selected without running the view, which then runs once
    // per round.
    {
        const QSignalBlocker quiet(form.tree);
        form.tree->setCurrentItem(node);
    }

    double decode = 1e9, display = 1e9;
    for (int round = 0; round < 3; ++round) {
        std::size_t rows = 0;
        decode = std::min(decode, Seconds([&] { qelm::DecodeRecords(db, *table, [&](qelm::RecordCells&) { ++rows; }); }));
        display = std::min(display, Seconds([&] { form.treeClick(); }));
        if (rows != static_cast<std::size_t>(records) || form.gridFields->RowCount() != records + 3) return 1;
    }
    double rowsAlone = 1e9;
    for (int round = 0; round < 3; ++round)
        rowsAlone = std::min(rowsAlone, Seconds([&] { qelm::GridText grid = qelm::BuildTableGrid(db, *table); }));
    double sizing = 1e9;
    for (int round = 0; round < 3; ++round) sizing = std::min(sizing, Seconds([&] { form.AutoSizeColumns(*form.gridFields); }));

    const TStringGridModel& model = form.gridFields->Model();
    std::printf("records                 %d\n", records);
    std::printf("decode alone            %.3f s\n", decode);
    std::printf("display (with sizing)   %.3f s   %.2f x decode\n", display, display / decode);
    std::printf("  grid rows alone       %.3f s\n", rowsAlone);
    std::printf("  column sizing alone   %.3f s\n", sizing);
    std::printf("grid text bytes         %llu\n", static_cast<unsigned long long>(model.TextBytes()));
    std::printf("grid memory bytes       %llu   %.2f x text\n", static_cast<unsigned long long>(model.MemoryBytes()),
                double(model.MemoryBytes()) / double(model.TextBytes()));
    return 0;
}

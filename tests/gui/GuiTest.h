#pragma once
// Shared pieces of the window tests: a window whose message boxes and file
// dialogs are doubles, database files made with the test builder, and the
// usual start of a test: a file opened, a table shown.
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AnsiQt.h"
#include "Label3D.h"
#include "Main.h"
#include "TestDatabase.h"
#include "xpButton.h"

namespace guitest {

using qelm::testdb::DatabaseBuilder;
using qelm::testdb::FieldDef;
using qelm::testdb::Record;

// How long a test waits for something another thread does before it calls
// it a failure: long enough for a loaded machine under the sanitizers; a
// test that passes never waits it out.
constexpr int LongWait = 120000;

// A seam that holds a worker thread where the test wants it: the thread
// waits in Hold until the test lets it go or the thread is asked to stop, so
// that what the test checks meanwhile does not depend on which thread runs
// first or how fast.
class ThreadHold {
public:
    // On the worker's thread.
    void Hold(std::stop_token stop) {
        std::unique_lock lock(mutex_);
        ++held_;
        changed_.notify_all();
        changed_.wait(lock, stop, [this] { return released_; });
    }
    // How many times a thread came to the seam.
    int Held() const {
        const std::lock_guard lock(mutex_);
        return held_;
    }
    // Waits (the window's events going on) until a thread has come to the
    // seam `times` times in all.
    bool WaitHeld(int times = 1) const { return QTest::qWaitFor([&] { return Held() >= times; }, LongWait); }
    // Lets the held thread and every later one go on.
    void Release() {
        {
            const std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    int held_ = 0;
    bool released_ = false;
};

struct Shown {
    QStringList errors;
    QStringList informations;
};

class RecordingBoxes final : public MessageBoxes {
public:
    explicit RecordingBoxes(Shown& shown) : shown_(shown) {}
    void Error(const QString& message) override { shown_.errors << message; }
    void Information(const QString& message) override { shown_.informations << message; }

private:
    Shown& shown_;
};

// What a dialog looked like when it was run, and the answers it gives.
struct DialogScript {
    std::deque<QString> answers;  // a null string: the user cancels
    struct Seen {
        QString filter, fileName, initialDir;
        QStringList nameFilters;
    };
    std::vector<Seen> seen;
};

class ScriptedRunner final : public FileDialogRunner {
public:
    explicit ScriptedRunner(DialogScript& script) : script_(script) {}
    std::optional<QString> Run(const TFileDialog& d) override {
        script_.seen.push_back({d.Filter, d.FileName, d.InitialDir, d.NameFilters()});
        if (script_.answers.empty()) return std::nullopt;
        const QString answer = script_.answers.front();
        script_.answers.pop_front();
        if (answer.isNull()) return std::nullopt;
        return answer;
    }

private:
    DialogScript& script_;
};

// The user's configuration folder of a test window: a temporary folder of
// its own, or one a test shares between windows (a restart). The window's
// settings are read from and written to it, never to the user's own.
struct ConfigFolder {
    explicit ConfigFolder(const QString& path = {}) : path_(path.isEmpty() ? own_.path() : path) {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path_);
    }
    const QString& Path() const { return path_; }

private:
    QTemporaryDir own_;
    QString path_;
};

struct Window {
    ConfigFolder config;  // before the window, which reads it when made
    Shown shown;
    DialogScript open, save;
    std::unique_ptr<TfrmMain> form = std::make_unique<TfrmMain>();

    // Shown like the real window; the caption's error box (these test
    // executables carry no version block) is not counted. Its settings in a
    // fresh configuration folder, or in `configFolder`.
    explicit Window(const QString& configFolder = {}) : config(configFolder) {
        form->SetMessageBoxes(std::make_unique<RecordingBoxes>(shown));
        form->OpenDialog1->SetRunner(std::make_unique<ScriptedRunner>(open));
        form->SaveDialog1->SetRunner(std::make_unique<ScriptedRunner>(save));
        form->show();
        shown.errors.clear();
    }

    void Open(const QString& path) {
        open.answers.push_back(path);
        form->btnOpenFile->click();
    }

    QTreeWidgetItem* Node(const QString& group, const QString& text) const {
        QTreeWidgetItem* g = Group(group);
        for (int i = 0; g && i < g->childCount(); ++i)
            if (g->child(i)->text(0) == text) return g->child(i);
        return nullptr;
    }
    QTreeWidgetItem* Group(const QString& text) const {
        QTreeWidgetItem* root = form->tree->topLevelItem(0);
        for (int i = 0; i < root->childCount(); ++i)
            if (root->child(i)->text(0) == text) return root->child(i);
        return nullptr;
    }
    QStringList Children(const QString& group) const {
        QStringList names;
        QTreeWidgetItem* g = Group(group);
        for (int i = 0; g && i < g->childCount(); ++i) names << g->child(i)->text(0);
        return names;
    }
    // Clicks a node as the user does (its press selects it) and waits until
    // the display it starts has ended.
    void Click(QTreeWidgetItem* node) {
        for (QTreeWidgetItem* p = node->parent(); p; p = p->parent()) p->setExpanded(true);
        form->tree->scrollToItem(node);
        QTest::mouseClick(form->tree->viewport(), Qt::LeftButton, {}, form->tree->visualItemRect(node).center());
        WaitDisplayed();
    }
    // Waits until no display runs (a display of a large table goes on
    // after the click).
    void WaitDisplayed() {
        QVERIFY(QTest::qWaitFor([&] { return !form->Displaying(); }, LongWait));
    }
    // Clicks the node of the user table `name` (if there is one) and returns it.
    QTreeWidgetItem* ShowTable(const QString& name) {
        QTreeWidgetItem* node = Node(QStringLiteral("User Tables"), name);
        if (node != nullptr) Click(node);
        return node;
    }
    QString Cell(int row, int col) const {
        return form->gridFields->Model().CellText(static_cast<std::size_t>(row), static_cast<std::size_t>(col));
    }
    QStringList Row(int row) const {
        QStringList cells;
        for (int c = 0; c < form->gridFields->ColCount(); ++c) cells << Cell(row, c);
        return cells;
    }
};

// A file in a temporary folder.
struct TempFile {
    QTemporaryDir dir;
    QString Path(const QString& name = QStringLiteral("qelm_data.00")) const { return dir.filePath(name); }
};

inline QString Save(const DatabaseBuilder& builder, const TempFile& where, const QString& name = QStringLiteral("qelm_data.00")) {
    const QString path = where.Path(name);
    builder.Build().Save(FileSystemPath(path));
    return path;
}

// A table of one int field "Id" holding the numbers from `first` on.
inline DatabaseBuilder::TableDef& AddIntTable(DatabaseBuilder& b, const std::string& name, std::int32_t objectId,
                                               int records, std::uint32_t first = 1) {
    auto& t = b.AddTable(name, objectId, {{"Id", qelm::testdb::Int, 4}});
    for (int i = 0; i < records; ++i)
        b.AddRecord(t, Record().Int(first + static_cast<std::uint32_t>(i)).Raw(std::string(12, '\x0A')));
    return t;
}

// A window that has opened the file `builder` makes, saved in a folder of its
// own. The window goes before the folder.
struct Opened {
    explicit Opened(const DatabaseBuilder& builder) { w.Open(Save(builder, tmp)); }

    TempFile tmp;
    Window w;
};

// A window that has opened a database of one table "task" (`records` int
// records counting from `first`) and shows it.
struct TaskShown : Opened {
    explicit TaskShown(int records, std::uint32_t first = 1) : Opened(Builder(records, first)) {
        task = w.ShowTable(QStringLiteral("task"));
    }
    TStringGrid& Grid() const { return *w.form->gridFields; }

    QTreeWidgetItem* task = nullptr;

private:
    static DatabaseBuilder Builder(int records, std::uint32_t first) {
        DatabaseBuilder b;
        AddIntTable(b, "task", 200, records, first);
        return b;
    }
};

}  // namespace guitest

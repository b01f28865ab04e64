#include "FindBar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include "CaseInsensitiveMatcher.h"
#include "GridSearch.h"
#include "PassThread.h"
#include "StringGrid.h"
#include "TableRowSource.h"
#include "xpButton.h"

namespace {
// Rows with a match go to the window's thread in batches of this many; the
// search's thread waits while this many batches are still to be taken, so
// a text found in every row holds little memory.
constexpr std::size_t BatchRows = 1 << 16;
constexpr std::size_t WaitingBatches = 8;
// How often the window takes the rows found and shows the progress.
constexpr int ProgressInterval = 50;
}  // namespace

struct TFindBar::Search {
    struct Found {
        std::uint64_t row;  // in stored order
        std::size_t first, last;
    };

    // Set on the window's thread before the search's thread starts.
    bool forward = true;
    QString text;
    // The text in Windows-1251, empty when the code page lacks one of its
    // characters (no stored text can hold it then).
    std::unique_ptr<qelm::CaseInsensitiveMatcher> matcher;
    Cell current;
    std::uint64_t currentSource = 0;
    std::uint64_t rowCount = 0;
    // The matches met so far, in the shown order: the first and last of all,
    // the first after the current cell and the last before it.
    std::optional<Cell> first, last, next, previous;

    void Consider(Cell cell) {
        if (!first || cell < *first) first = cell;
        if (!last || cell > *last) last = cell;
        if (cell > current && (!next || cell < *next)) next = cell;
        if (cell < current && (!previous || cell > *previous)) previous = cell;
    }

    // Shared with the search's thread.
    std::mutex mutex;
    std::condition_variable_any taken;
    std::vector<std::vector<Found>> batches;
    std::optional<PassThread> pass;  // last: it ends before everything above goes
};

TFindBar::TFindBar(TStringGrid& grid, QWidget* parent) : QWidget(parent), FGrid(grid) {
    lblFind = new QLabel(QStringLiteral("Найти"), this);
    edtFind = new QLineEdit(this);
    btnNext = new TxpButton(QStringLiteral("Далее"), this);
    btnHide = new TxpButton(QStringLiteral("×"), this);
    btnHide->setToolTip(QStringLiteral("Закрыть"));
    lblStatus = new QLabel(this);
    prgSearch = new QProgressBar(this);
    prgSearch->setRange(0, 1000);
    prgSearch->setTextVisible(false);
    prgSearch->setFixedSize(80, 13);
    prgSearch->hide();
    for (QWidget* w : {static_cast<QWidget*>(btnNext), static_cast<QWidget*>(btnHide), static_cast<QWidget*>(prgSearch)})
        w->setFocusPolicy(Qt::NoFocus);
    btnNext->setFixedSize(64, 21);
    btnHide->setFixedSize(21, 21);
    edtFind->setFixedHeight(21);
    edtFind->setMinimumWidth(40);
    edtFind->setMaximumWidth(220);
    lblStatus->setMinimumWidth(0);
    lblStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(6);
    row->addWidget(lblFind);
    row->addWidget(edtFind, 1);
    row->addWidget(btnNext);
    row->addWidget(prgSearch);
    row->addWidget(lblStatus, 2);
    row->addWidget(btnHide);

    FProgressTimer = new QTimer(this);
    FProgressTimer->setInterval(ProgressInterval);
    connect(FProgressTimer, &QTimer::timeout, this, &TFindBar::TakeFound);
    connect(edtFind, &QLineEdit::returnPressed, this, &TFindBar::FindNext);
    connect(btnNext, &QAbstractButton::clicked, this, &TFindBar::FindNext);
    connect(btnHide, &QAbstractButton::clicked, this, &TFindBar::Close);
    // Another table, or a cell edited while the search ran: what it found
    // may no longer hold.
    connect(&FGrid.Model(), &TStringGridModel::Reset, this, [this] {
        Cancel();
        SetStatus({}, false);
    });
    connect(&FGrid.Model(), &TStringGridModel::CellEdited, this, &TFindBar::Cancel);
    connect(&FGrid.Model(), &TStringGridModel::OrderChanged, this, &TFindBar::Cancel);
    hide();
}

TFindBar::~TFindBar() = default;

void TFindBar::Open() {
    const bool wasHidden = isHidden();
    show();
    raise();
    edtFind->setFocus(Qt::ShortcutFocusReason);
    edtFind->selectAll();
    if (wasHidden) emit VisibilityChanged();
}

void TFindBar::Close() {
    Cancel();
    SetStatus({}, false);
    if (isHidden()) return;
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    hide();
    if (hadFocus) FGrid.setFocus();
    emit VisibilityChanged();
}

void TFindBar::FindNext() { Find(true); }
void TFindBar::FindPrevious() { Find(false); }

void TFindBar::Cancel() {
    if (!FSearch) return;
    FSearch.reset();  // asks the thread to stop and waits for it
    FProgressTimer->stop();
    prgSearch->hide();
    SetStatus(QStringLiteral("Поиск прерван"), false);
    emit SearchEnded();
}

void TFindBar::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (Searching())
            Cancel();
        else
            Close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TFindBar::SetStatus(const QString& text, bool alert) {
    lblStatus->setText(text);
    lblStatus->setToolTip(text);
    QPalette pal = lblStatus->palette();
    pal.setColor(QPalette::WindowText, alert ? QColor(0xC0, 0x00, 0x00) : palette().color(QPalette::WindowText));
    lblStatus->setPalette(pal);
}

void TFindBar::Find(bool forward) {
    if (isHidden()) Open();
    const QString text = edtFind->text();
    if (text.isEmpty()) return;
    FSearch.reset();
    FProgressTimer->stop();
    prgSearch->hide();
    SetStatus({}, false);

    const TStringGridModel& model = FGrid.Model();
    auto search = std::make_unique<Search>();
    Search& s = *search;
    s.forward = forward;
    s.text = text;
    // A text the grid's texts cannot hold (a character Windows-1251 lacks,
    // outside Unicode mode) is in no stored cell.
    const qelm::TextMode mode = model.TextMode();
    const std::string needle = model.ToStored(text);
    s.matcher = std::make_unique<qelm::CaseInsensitiveMatcher>(model.FromStored(needle) == text ? needle : std::string(),
                                                               mode);
    s.current = {static_cast<std::uint64_t>(FGrid.Row()), static_cast<std::size_t>(FGrid.Col())};
    s.currentSource = model.SourceRow(FGrid.Row());
    const auto fixedRows = static_cast<std::size_t>(FGrid.FixedRows());
    const auto fixedCols = static_cast<std::size_t>(FGrid.FixedCols());
    // An edited cell is found by the text it shows.
    const auto matches = [&](std::size_t row, std::size_t col) {
        if (model.IsEdited(row, col)) return model.CellText(row, col).contains(text, Qt::CaseInsensitive);
        return s.matcher->Matches(model.StoredCell(row, col));
    };
    // The current row is searched here, cell by cell (the search's thread
    // tells only the first and last match of a row).
    for (std::size_t c = fixedCols; c < model.ColCount(); ++c)
        if (matches(s.current.first, c)) s.Consider({s.current.first, c});
    // Edited cells elsewhere likewise; their stored texts do not count.
    std::vector<std::pair<std::uint64_t, std::size_t>> skip;
    model.ForEachEdit([&](std::size_t row, std::size_t col, const QString& edited) {
        if (row < fixedRows || col < fixedCols || row == s.current.first) return;
        skip.emplace_back(model.SourceRow(row), col);
        if (edited.contains(text, Qt::CaseInsensitive)) s.Consider({row, col});
    });
    std::sort(skip.begin(), skip.end());

    FSearch = std::move(search);
    const std::shared_ptr<const qelm::Database> db = model.ShownDatabase();
    const qelm::Table* table = model.ShownTable();
    std::shared_ptr<const qelm::RecoveredLocators> recovered = model.Recovered();
    if (!db || table == nullptr || s.matcher->Empty()) {
        Finish();
        return;
    }
    s.rowCount = model.RowCount() - std::min(model.RowCount(), fixedRows);
    s.pass.emplace(
        [&s, db, table, mode, recovered, fixedRows, fixedCols, skip = std::move(skip)](PassThread& pass) mutable {
            const qelm::TableRowSource source(*db, *table, mode, recovered);
            qelm::GridSearchOptions options;
            options.firstRow = fixedRows;
            options.firstCol = fixedCols;
            options.skip = std::move(skip);
            options.progress = [&](std::uint64_t done) { return pass.Report(done, s.rowCount); };
            std::vector<Search::Found> batch;
            const auto handOver = [&] {
                if (batch.empty()) return;
                std::unique_lock lock(s.mutex);
                if (!s.taken.wait(lock, pass.StopToken(), [&] { return s.batches.size() < WaitingBatches; })) return;
                s.batches.push_back(std::move(batch));
                batch.clear();
            };
            qelm::SearchGridRows(source, *s.matcher, options, [&](std::uint64_t row, std::size_t first, std::size_t last) {
                batch.push_back({row, first, last});
                if (batch.size() >= BatchRows) handOver();
            });
            handOver();
        },
        [bar = this] { QMetaObject::invokeMethod(bar, &TFindBar::TakeFound, Qt::QueuedConnection); });
    FProgressTimer->start();
}

void TFindBar::TakeFound() {
    if (!FSearch) return;
    Search& s = *FSearch;
    std::vector<std::vector<Search::Found>> batches;
    // Read before the batches: once ended, every batch is in.
    const bool ended = s.pass->Ended();
    {
        const std::lock_guard lock(s.mutex);
        batches.swap(s.batches);
    }
    s.taken.notify_all();
    const TStringGridModel& model = FGrid.Model();
    for (const std::vector<Search::Found>& batch : batches)
        for (const Search::Found& f : batch) {
            if (f.row == s.currentSource) continue;  // searched here, cell by cell
            const std::uint64_t shown = model.ShownRow(f.row);
            s.Consider({shown, f.first});
            s.Consider({shown, f.last});
        }
    if (ended) {
        Finish();
        return;
    }
    prgSearch->setValue(static_cast<int>(s.pass->Fraction() * 1000));
    prgSearch->show();
}

void TFindBar::Finish() {
    const std::unique_ptr<Search> search = std::move(FSearch);
    FProgressTimer->stop();
    prgSearch->hide();
    if (search->pass && search->pass->Error()) {
        SetStatus({}, false);
        emit SearchEnded();
        if (FOnError) FOnError(search->pass->Error());
        return;
    }
    std::optional<Cell> target = search->forward ? search->next : search->previous;
    bool round = false;
    if (!target) {
        // Once round from the other end.
        target = search->forward ? search->first : search->last;
        round = target.has_value();
    }
    if (!target) {
        SetStatus(QStringLiteral("Не найдено: «%1»").arg(search->text), true);
    } else {
        FGrid.SetCurrentCell(static_cast<int>(target->first), static_cast<int>(target->second));
        if (!round)
            SetStatus({}, false);
        else if (*target == search->current)
            SetStatus(QStringLiteral("Других совпадений нет"), false);
        else
            SetStatus(search->forward ? QStringLiteral("Поиск продолжен с начала таблицы")
                                      : QStringLiteral("Поиск продолжен с конца таблицы"),
                      false);
    }
    emit SearchEnded();
}

#pragma once
// The grid's find bar: "Найти", the text to find, "Далее" and a close button,
// with a line that says how the last search went. A search looks through
// every record cell of the shown table (the heading rows and the record
// numbers of column 0 are left out: they cannot be made current), case aside
// in the way of Windows-1251, and makes the next match after the current cell
// in the grid's shown order current, or the previous one; past the last match
// it goes round once from the other end, and with no match at all it says so.
//
// The stored texts are searched on a thread of its own, through a row source
// of its own over the shown table's database (the grid's source serves the
// window's thread only), in one pass in stored order; every row with a match
// comes back to the window's thread, which places it in the shown order. The
// cells the user has edited are searched with their new text on the window's
// thread. The window goes on answering while a search runs, the bar shows
// how far it has come, and Esc stops it.
#include <QWidget>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QLabel;
class QLineEdit;
class QProgressBar;
class QTimer;
class TStringGrid;
class TxpButton;

class TFindBar final : public QWidget {
    Q_OBJECT
public:
    TFindBar(TStringGrid& grid, QWidget* parent);
    ~TFindBar() override;

    QLabel* lblFind;
    QLineEdit* edtFind;
    TxpButton* btnNext;
    TxpButton* btnHide;
    // How the last search went: "Не найдено: …", a search gone round, stopped.
    QLabel* lblStatus;
    QProgressBar* prgSearch;

    // The bar's height in the window.
    static constexpr int BarHeight = 25;

    // Shows the bar with its text selected for typing over.
    void Open();
    // Stops a running search and hides the bar.
    void Close();
    // The next (previous) match after (before) the current cell; opens the
    // bar first when it is hidden, and only opens it while its text is empty.
    void FindNext();
    void FindPrevious();
    bool Searching() const { return FSearch != nullptr; }
    // Stops a running search; the current cell stays.
    void Cancel();

    // Where an error of the search's decoding goes (the window's error box).
    void SetErrorHandler(std::function<void(std::exception_ptr)> handler) { FOnError = std::move(handler); }

signals:
    // The bar was shown or hidden: the window makes room for it.
    void VisibilityChanged();
    // A search has ended, found or not, or was stopped.
    void SearchEnded();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Search;
    // A cell of the grid as shown: (row, column), compared row first.
    using Cell = std::pair<std::uint64_t, std::size_t>;

    void Find(bool forward);
    void Consider(Cell cell);
    // Takes the rows the search's thread has found so far; ends the search
    // once it has ended.
    void TakeFound();
    void Finish();
    void SetStatus(const QString& text, bool alert);

    TStringGrid& FGrid;
    std::unique_ptr<Search> FSearch;
    QTimer* FProgressTimer;
    std::function<void(std::exception_ptr)> FOnError;
};

#pragma once

#include <QWidget>

#include <memory>

class ClickableLabel;
class QAction;
class QMenu;
class QPlainTextEdit;
class QPrinter;
class QToolButton;

// The notes: a free-text journal of the work at the instrument. The operator types into it;
// other windows drop time stamps, measured values and the operating time at its end; it travels
// with a kinetics file as a side file. Shown and hidden only through the main window's notes
// action, so it has no title-bar buttons.
class TFormNotes : public QWidget {
    Q_OBJECT
public:
    explicit TFormNotes(QWidget* parent = nullptr);
    ~TFormNotes() override;

    // The memo is read-only while set; applied each time the window is activated. The data-file
    // reader sets it when it fills the memo from a side file.
    bool NoteIn = false;

    // The text, line by line, and appending one line at its end.
    QStringList lines() const;
    void setLines(const QStringList& lines);
    void appendLine(const QString& line);
    // Text that is in no file yet: anything typed or appended since the notes were last written
    // or read from a side file (an empty memo holds nothing to lose).
    bool hasUnsavedText() const;
    void markSaved();

    // The notes are those of the kinetics in memory, one run's at a time. A new run begins a page
    // of its own: what was written for the run before goes with that run (saved with it, or
    // discarded with it); lines written after that run had ended and not saved anywhere are taken
    // over, since they were written for the run that comes.
    void beginRunPage();
    // The run on the page has ended: lines from here on are written for the next one.
    void runEnded();
    // The notes of a file that was opened, in place of what the page held: read-only when they
    // come from the file's side file, an empty page to write on when the file has none.
    void showFileNotes(const QStringList& lines, bool fromSideFile);

    // The context menu's "Print" runs this action of the main window (it prints the active
    // chart, not the notes).
    void setChartPrintAction(QAction* action);

    // Where the notes are printed; the system's default printer unless changed.
    QPrinter* printer() { return printer_.get(); }

    // Handlers, named after the control and the event.
    void FormActivate();
    void RefreshDateTime();
    void bbAddPrefixClick();
    void bbClearClick();
    void bbCopyClick();
    void bbPasteClick();
    void MemoInChange();
    void Print1Click();
    void sbDrPinClick();

    QToolButton* sbDrPin = nullptr;
    QToolButton* bbCopy = nullptr;
    QToolButton* bbPaste = nullptr;
    ClickableLabel* stData = nullptr;
    ClickableLabel* stTime = nullptr;
    QToolButton* bbPrint = nullptr;
    QToolButton* bbClear = nullptr;
    QPlainTextEdit* MemoIn = nullptr;
    QMenu* PopupMenu1 = nullptr;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showPopup(const QPoint& pos);

    // Lines of the page that are not empty, without the empty line the caret waits on.
    QStringList writtenLines() const;

    std::unique_ptr<QPrinter> printer_;
    QAction* chartPrintAction_ = nullptr;
    QStringList savedLines_; // as last written to a file or read from one
    int runEndLine_ = -1;    // the page's line count when its run ended; -1: it has not
};

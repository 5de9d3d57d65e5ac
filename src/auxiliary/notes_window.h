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

    std::unique_ptr<QPrinter> printer_;
    QAction* chartPrintAction_ = nullptr;
};

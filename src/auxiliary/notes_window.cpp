/*
 * Builds the notes window: a tool bar of pin, copy, paste, date and time stamps, print and clear
 * over a plain-text memo. The constructor registers the window in the auxiliary state and installs
 * appendLine as the note sink; the destructor undoes both only while this window is still the
 * registered one. A run's page is tracked by three kinds of calls: runEnded records where the
 * run's lines stop, markSaved and showFileNotes record what is in a file, and beginRunPage keeps
 * only later lines not found there. Activation, clicks and resizes refresh the date and time
 * stamps.
 */
#include "auxiliary/notes_window.h"

#include "auxiliary/clickable_label_widget.h"
#include "auxiliary/notes_text.h"
#include "auxiliary/pictures_ui.h"
#include "measure/run_events.h"
#include "platform/messages.h"
#include "state/auxiliary_state.h"
#include "state/measure_state.h"

#include <QAction>
#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("Notes");
const QString kClearQuestion = QStringLiteral("Are You Sure?");
const QString kPrinterBusy = QStringLiteral("Printer is busy");
// What the printer layer says when there is nowhere to print.
const QString kNoPrinter = QStringLiteral("There is no default printer currently selected");

QToolButton* toolButton(QWidget* parent, const QIcon& icon, const QString& hint) {
    auto* b = new QToolButton(parent);
    b->setIcon(icon);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setIconSize(QSize(18, 18));
    return b;
}

ClickableLabel* stamp(QWidget* parent, const QString& text) {
    auto* l = new ClickableLabel(text, parent);
    l->setAlignment(Qt::AlignCenter);
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, QColor(0x80, 0x00, 0x00)); // maroon
    l->setPalette(pal);
    l->setCursor(Qt::PointingHandCursor);
    l->setMinimumWidth(72);
    return l;
}

} // namespace

TFormNotes::TFormNotes(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint),
      printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    setWindowTitle(kCaption);
    setMinimumSize(335, 195);

    sbDrPin = toolButton(this, pictures::pin(), QStringLiteral("Stay on top"));
    sbDrPin->setCheckable(true);
    // Checked to match the stays-on-top flag the window is created with; sbDrPinClick applies the
    // flag from this state.
    sbDrPin->setChecked(true);
    bbCopy = toolButton(this, pictures::copy(), QStringLiteral("Copy to Clipboard"));
    bbPaste = toolButton(this, pictures::paste(), QStringLiteral("Paste from Clipboard"));
    stData = stamp(this, QStringLiteral("Data"));
    stTime = stamp(this, QStringLiteral("Time"));
    bbPrint = toolButton(this, pictures::print(), QStringLiteral("Print"));
    // Stays disabled until MemoInChange runs on a text change.
    bbPrint->setEnabled(false);
    bbClear = toolButton(this, pictures::clear(), QStringLiteral("Clear All"));

    MemoIn = new QPlainTextEdit(this);
    MemoIn->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The memo's own context menu is replaced by showPopup, which offers only the chart print
    // action.
    MemoIn->setContextMenuPolicy(Qt::CustomContextMenu);

    PopupMenu1 = new QMenu(this);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(2);
    bar->addWidget(sbDrPin);
    bar->addWidget(bbCopy);
    bar->addWidget(bbPaste);
    bar->addWidget(stData, 1);
    bar->addWidget(stTime, 1);
    bar->addWidget(bbPrint);
    bar->addWidget(bbClear);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addLayout(bar);
    layout->addWidget(MemoIn, 1);

    connect(sbDrPin, &QToolButton::clicked, this, [this] { sbDrPinClick(); });
    connect(bbCopy, &QToolButton::clicked, this, [this] { bbCopyClick(); });
    connect(bbPaste, &QToolButton::clicked, this, [this] { bbPasteClick(); });
    // Both stamps do the same: one clicked signal per click, since the label does not turn a
    // double click into a second click.
    connect(stData, &ClickableLabel::clicked, this, [this] { bbAddPrefixClick(); });
    connect(stTime, &ClickableLabel::clicked, this, [this] { bbAddPrefixClick(); });
    connect(bbPrint, &QToolButton::clicked, this, [this] { Print1Click(); });
    connect(bbClear, &QToolButton::clicked, this, [this] { bbClearClick(); });
    connect(MemoIn, &QPlainTextEdit::customContextMenuRequested, this,
            [this](const QPoint& pos) { showPopup(MemoIn->mapToGlobal(pos)); });
    // Mouse presses on a text edit arrive at its viewport, key presses at the edit itself, so each
    // needs its own filter.
    MemoIn->viewport()->installEventFilter(this);
    MemoIn->installEventFilter(this);

    // FormCreate.
    MemoIn->clear();
    resize(360, 195);
    // Only text that comes after creation enables printing.
    connect(MemoIn, &QPlainTextEdit::textChanged, this, [this] { MemoInChange(); });

    // The note sink reaches the memo through this window's appendLine until the destructor clears
    // it.
    auxiliaryState().FormNotes = this;
    setNoteSink([this](const QString& line) { appendLine(line); });
}

TFormNotes::~TFormNotes() {
    // Another notes window may have registered since; only the registered one clears the state and
    // the sink.
    if (auxiliaryState().FormNotes == this) {
        auxiliaryState().FormNotes = nullptr;
        setNoteSink({});
    }
}

// A text document always has at least one block, so an empty memo yields one empty line;
// Print1Click relies on this to skip empty notes.
QStringList TFormNotes::lines() const {
    QStringList out;
    for (QTextBlock b = MemoIn->document()->begin(); b.isValid(); b = b.next())
        out << b.text();
    return out;
}

void TFormNotes::setLines(const QStringList& lines) {
    MemoIn->setPlainText(lines.join(QLatin1Char('\n')));
}

void TFormNotes::appendLine(const QString& line) {
    MemoIn->appendPlainText(line);
}

bool TFormNotes::hasUnsavedText() const {
    // Typing only spaces or blank lines leaves nothing to lose even though the document is marked
    // modified.
    return MemoIn->document()->isModified() && !MemoIn->toPlainText().trimmed().isEmpty();
}

void TFormNotes::markSaved() {
    MemoIn->document()->setModified(false);
    savedLines_ = writtenLines();
}

// Only trailing blank lines are removed; blank lines between texts stay, so indexes match lines()
// up to the last text.
QStringList TFormNotes::writtenLines() const {
    QStringList out = lines();
    while (!out.isEmpty() && out.last().trimmed().isEmpty())
        out.removeLast();
    return out;
}

void TFormNotes::beginRunPage() {
    const QStringList written = writtenLines();
    QStringList saved = savedLines_;
    QStringList carried;
    // With no run ended (-1) or a page that has since shrunk below the count, every written line
    // is looked at.
    const int from = runEndLine_ >= 0 && runEndLine_ <= written.size() ? runEndLine_ : 0;
    for (int i = from; i < written.size(); ++i) {
        const QString& line = written[i];
        if (line.trimmed().isEmpty())
            continue;
        // A line that is in a file already went there with its run.
        if (saved.removeOne(line))
            continue;
        carried << line;
    }
    setLines(carried);
    // What is written next starts a line of its own under what was taken over.
    if (!carried.isEmpty())
        MemoIn->appendPlainText(QString());
    savedLines_.clear();
    runEndLine_ = -1;
    NoteIn = false;
    MemoIn->setReadOnly(false);
    // Carried lines are in no file yet, so they count as unsaved for hasUnsavedText.
    MemoIn->document()->setModified(!carried.isEmpty());
    MemoIn->moveCursor(QTextCursor::End);
}

void TFormNotes::runEnded() {
    runEndLine_ = static_cast<int>(writtenLines().size());
}

void TFormNotes::showFileNotes(const QStringList& fileLines, bool fromSideFile) {
    setLines(fileLines);
    runEndLine_ = -1;
    NoteIn = fromSideFile;
    MemoIn->setReadOnly(NoteIn);
    // Called after setLines so the file's lines become the saved reference and the modified flag
    // is cleared.
    markSaved();
}

void TFormNotes::setChartPrintAction(QAction* action) {
    chartPrintAction_ = action;
}

void TFormNotes::showPopup(const QPoint& pos) {
    // The menu is rebuilt on each request; without an action nothing is shown.
    PopupMenu1->clear();
    if (!chartPrintAction_)
        return;
    PopupMenu1->addAction(chartPrintAction_);
    PopupMenu1->popup(pos);
}

bool TFormNotes::event(QEvent* event) {
    // Each activation refreshes the stamps and reapplies NoteIn, so a read-only side file stays
    // read-only.
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QWidget::event(event);
}

bool TFormNotes::eventFilter(QObject* watched, QEvent* event) {
    // MemoInClick.
    if (watched == MemoIn->viewport() && event->type() == QEvent::MouseButtonPress)
        RefreshDateTime();
    // A line finished with Enter while a kinetics records is a note at that moment of the run.
    if (watched == MemoIn && event->type() == QEvent::KeyPress && !MemoIn->isReadOnly()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The filter runs before the memo handles the key, so the caret's block is still the
            // line just typed.
            const QString line = MemoIn->textCursor().block().text().trimmed();
            if (!line.isEmpty())
                recordRunEvent(RunEventKind::Note, line);
        }
    }
    // The base filter lets the key and the press go on to the memo, so Enter still breaks the
    // line.
    return QWidget::eventFilter(watched, event);
}

void TFormNotes::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormActivate();
}

void TFormNotes::mousePressEvent(QMouseEvent* event) {
    RefreshDateTime();
    QWidget::mousePressEvent(event);
}

void TFormNotes::resizeEvent(QResizeEvent* event) {
    RefreshDateTime();
    QWidget::resizeEvent(event);
}

void TFormNotes::FormActivate() {
    RefreshDateTime();
    // Reapplied on every activation and show; beginRunPage and showFileNotes also set it directly.
    MemoIn->setReadOnly(NoteIn);
    MemoIn->setFocus();
}

void TFormNotes::RefreshDateTime() {
    const QDateTime now = QDateTime::currentDateTime();
    stData->setText(notesDateText(now.date()));
    stTime->setText(notesTimeText(now.time()));
}

void TFormNotes::bbAddPrefixClick() {
    RefreshDateTime();
    // The stamp's text is the freshly refreshed date and time with the current kinetics point
    // index.
    appendLine(notesPrefixLine(stData->text(), stTime->text(), measureState().KinPointIndex));
    // Records a note event with no text, marking the moment of the stamp.
    recordRunEvent(RunEventKind::Note);
}

void TFormNotes::bbClearClick() {
    if (platform::messageBox(kClearQuestion, platform::YesNo, platform::Icon::Question) ==
        platform::Button::Yes)
        MemoIn->clear();
}

void TFormNotes::bbCopyClick() {
    MemoIn->copy();
}

void TFormNotes::bbPasteClick() {
    // A read-only memo takes nothing in.
    if (!MemoIn->isReadOnly())
        MemoIn->paste();
}

void TFormNotes::MemoInChange() {
    bbPrint->setEnabled(true);
}

void TFormNotes::Print1Click() {
    const QStringList text = lines();
    // An empty memo or a single line prints nothing, matching layoutNotePages, which returns no
    // pages below two lines.
    if (text.size() < 2)
        return;
    if (printer_->printerState() == QPrinter::Active) {
        platform::showMessage(kPrinterBusy);
        return;
    }
    // Native output with no chosen printer and no system default has nowhere to go; PDF output or
    // a named printer pass this check.
    if (printer_->outputFormat() == QPrinter::NativeFormat && printer_->printerName().isEmpty() &&
        QPrinterInfo::defaultPrinter().isNull()) {
        platform::messageBox(kNoPrinter, platform::OkButton, platform::Icon::Error);
        return;
    }
    QPainter painter;
    if (!painter.begin(printer_.get())) {
        platform::messageBox(kNoPrinter, platform::OkButton, platform::Icon::Error);
        return;
    }
    QFont font = MemoIn->font();
    font.setPointSize(kNotesPrintPointSize);
    painter.setFont(font);
    // Pitch comes from the device's vertical resolution, so it scales with the printer.
    const int pitch = notesLinePitch(painter.device()->logicalDpiY());
    // Layout y is the top of a line, while drawText takes the baseline, so the ascent is added to
    // each y.
    const int ascent = painter.fontMetrics().ascent();
    const int pageHeight = painter.device()->height();
    const QList<NotePage> pages = layoutNotePages(text.size(), pitch, pageHeight);
    for (qsizetype p = 0; p < pages.size(); ++p) {
        // A new page is requested before every page except the first.
        if (p > 0)
            printer_->newPage();
        for (const PlacedNoteLine& placed : pages[p])
            painter.drawText(placed.x, placed.y + ascent, text[placed.line]);
    }
    painter.end();
}

void TFormNotes::sbDrPinClick() {
    const bool visible = isVisible();
    // The pin's checked state decides the flag; toggling it turns stay-on-top on or off.
    setWindowFlag(Qt::WindowStaysOnTopHint, sbDrPin->isChecked());
    // Changing the flags hides the window; bring it back as it was.
    if (visible)
        show();
}

// The main window's file, window and help actions, keys and resizing.
#include "shell/main_window.h"

#include "auxiliary/about_dialog.h"
#include "auxiliary/notes_window.h"
#include "platform/file_dialog.h"
#include "platform/messages.h"
#include "platform/open_document_ui.h"
#include "platform/print_dialog.h"
#include "shell/main_window_texts.h"
#include "shell/status_bar_widget.h"
#include "shell/status_panels.h"
#include "state/app_state.h"
#include "state/auxiliary_state.h"
#include "state/measure_state.h"
#include "state/monitor_state.h"
#include "state/settings.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPrinter>
#include <QToolBar>
#include <QUrl>

#include <exception>

// A true result from the addFileToView hook ends the call here, before the mode, the status or the
// dialog is touched. Otherwise the dialog proposes the last data file, and a cancel only restores
// the idle status.
void TForm1::OpenF() {
    if (hooks.addFileToView && hooks.addFileToView())
        return;
    Settings& s = settings();
    MeasureState& m = measureState();
    m.MeasMode = ModeIdle;
    setStatus(aOpenFile->statusTip());

    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Open;
    request.title = mainwindowtext::OpenTitle;
    request.fileName = s.lastDataFile;
    request.filter = mainwindowtext::OpenFilter;
    const platform::FileDialogResult chosen = platform::runFileDialog(request, this);
    if (!chosen.accepted) {
        setStatus(statusbar::IdleReady);
        return;
    }
    s.lastDataFile = chosen.fileName;
    // removeAll before prepend keeps each name once in the history, newest first: opening "a.sp1"
    // with the history [b, a] gives [a, a] removed to [b], then [a, b].
    fileHistory.removeAll(chosen.fileName);
    fileHistory.prepend(chosen.fileName);

    // The idle actions stay disabled while the hook reads the file. curveDataPresent is set only
    // when the hook exists and reports success, and it is never cleared here.
    enableIdleActions(false);
    if (hooks.readDataFile && hooks.readDataFile(chosen.fileName))
        m.curveDataPresent = true;
    enableIdleActions(true);
    setStatus(statusbar::IdleReady);
    // The stored window alignment is applied again after the read, so the subwindows follow the
    // chosen layout.
    applyAlignment(s.windowAlign);
    m.Stopped = true;
}

// The last data file is read through the hook directly, with no dialog, history change, mode
// change or curveDataPresent update. Without the hook nothing happens.
void TForm1::openStartFile() {
    if (hooks.readDataFile)
        hooks.readDataFile(settings().lastDataFile);
}

void TForm1::Viewing1Click() {
    if (hooks.viewWindow)
        hooks.viewWindow();
}

// The printer is created on first use in high resolution and then kept, so whatever the setup
// dialog sets on it stays for every later caller of printer().
QPrinter* TForm1::printer() {
    if (!printer_)
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return printer_.get();
}

void TForm1::aPrintSetupExecute() {
    // The printer (or a PDF file) and the orientation; nothing is printed from here, and its
    // button says so. Not modal: a run goes on meanwhile.
    auto* dialog = new platform::PrintDialog(*printer(), {}, this);
    // The dialog frees itself when closed, and open() returns at once instead of waiting for the
    // dialog as exec() would.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

// --- windows -------------------------------------------------------------------------------------

void TForm1::aNotesExecute(bool checked) {
    // With no notes window in the auxiliary state, a new one is created and shown whatever checked
    // says, and the action is checked to match. After that, the existing window's visibility
    // follows the action.
    AuxiliaryState& aux = auxiliaryState();
    if (!aux.FormNotes) {
        auto* notes = new TFormNotes(this);
        notes->NoteIn = false;
        notes->setChartPrintAction(aPrinting);
        notes->show();
        aNotes1->setChecked(true);
        return;
    }
    aux.FormNotes->setVisible(checked);
}

void TForm1::aTemperExecute(bool checked) {
    // false is passed unless the action is checked and the monitor state allows temperature
    // display.
    if (hooks.temperatureWindow)
        hooks.temperatureWindow(checked && monitorState().ShowTemperature);
}

void TForm1::markersExecute() {
    Settings& s = settings();
    // The three marker settings copy the check states of their actions before the markersChanged
    // hook is told.
    s.curveMarks = aMarkerSPR1->isChecked();
    s.kineticsMarks = aMarkerSPR2->isChecked();
    s.subsidiaryMarks = aMarkerSub->isChecked();
    if (hooks.markersChanged)
        hooks.markersChanged();
}

// The codes are 0 none, 1 normal, 2 vertical stacking, 3 side by side and 4 cascade. The value is
// stored first, then applied, then shown in the menu.
void TForm1::setAlignment(int code) {
    settings().windowAlign = static_cast<quint8>(code);
    applyAlignment(code);
    markAlignment(code);
}

void TForm1::markAlignment(int code) {
    // Code 3 has no action of its own here, so it leaves all four unchecked. Any other code checks
    // at most one.
    aNone->setChecked(code == 0);
    aNormalWin->setChecked(code == 1);
    aTileHWin->setChecked(code == 2);
    aCascadeWin->setChecked(code == 4);
}

// Code 1 restores every subwindow, minimized ones included, and leaves placement to the
// layoutChildren hook. Code 0 and unknown codes leave the windows as they are.
void TForm1::applyAlignment(int code) {
    switch (code) {
    case 1:
        for (QMdiSubWindow* w : mdiArea->subWindowList())
            w->showNormal();
        if (hooks.layoutChildren)
            hooks.layoutChildren();
        break;
    case 2:
        tile(Qt::Vertical);
        break;
    case 3:
        tile(Qt::Horizontal);
        break;
    case 4:
        mdiArea->cascadeSubWindows();
        break;
    default:
        break;
    }
}

// Horizontal tiling stacks the windows one above the other, each as wide as the area; vertical
// tiling puts them side by side (orientation is the direction in which they follow each other).
void TForm1::tile(Qt::Orientation orientation) {
    // Only windows that are visible and not minimized share the area, so a hidden or minimized
    // window takes no slot.
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* w : mdiArea->subWindowList())
        if (w->isVisible() && !w->isMinimized())
            windows << w;
    if (windows.isEmpty())
        return;
    const QRect area = mdiArea->viewport()->rect();
    const int n = static_cast<int>(windows.size());
    // Each edge is computed from the full size by integer division, so the slots fill the area
    // with no rounding gap. A height of 100 over 3 windows gives tops 0, 33 and 66 with heights
    // 33, 33 and 34.
    for (int i = 0; i < n; ++i) {
        windows[i]->showNormal();
        if (orientation == Qt::Vertical) {
            const int top = area.height() * i / n;
            windows[i]->setGeometry(0, top, area.width(), area.height() * (i + 1) / n - top);
        } else {
            const int left = area.width() * i / n;
            windows[i]->setGeometry(left, 0, area.width() * (i + 1) / n - left, area.height());
        }
    }
}

// Minimized windows are lined up along the bottom of the area, left to right. When the next one
// would pass the right edge, x goes back to 0. Because of the x > 0 test, the first one is placed
// at 0 even when it is wider than the area.
void TForm1::aArrangeWinExecute() {
    const QRect area = mdiArea->viewport()->rect();
    int x = 0;
    for (QMdiSubWindow* w : mdiArea->subWindowList()) {
        if (!w->isMinimized())
            continue;
        const QSize size = w->size();
        if (x > 0 && x + size.width() > area.width())
            x = 0;
        w->move(x, area.height() - size.height());
        x += size.width();
    }
}

void TForm1::setToolBarStyle(bool standard) {
    // Only the file tool bar changes style.
    const auto style = standard ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon;
    atbFile->setToolButtonStyle(style);
}

void TForm1::customizeActionBars() {
    // createPopupMenu is QMainWindow's menu of tool bars and dock widgets; it can be null when
    // there are none. The menu is shown at the cursor and deleted when it closes.
    QMenu* menu = createPopupMenu();
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(QCursor::pos());
}

namespace {

// The manual is rendered at build time into doc/ beside the program; a build without the
// renderer has none.
const QString ManualFile = QStringLiteral("doc/manual.html");
const QString HardwareChapter = QStringLiteral("hardware");
const QString ManualMissing = QStringLiteral("The manual is not installed (\"%1\" not found).");

} // namespace

void TForm1::openHelp() {
    openManual({});
}

void TForm1::openHardwareHelp() {
    // ProgramPath is joined by plain concatenation, so it must end with a separator. The device
    // help is used only when it is named and exists as a file; otherwise the manual opens at its
    // hardware chapter.
    const QString path = settings().ProgramPath + DeviceHelp;
    if (!DeviceHelp.isEmpty() && QFileInfo(path).isFile())
        openHelpDocument(QUrl::fromLocalFile(path), path);
    else
        openManual(HardwareChapter);
}

void TForm1::openManual(const QString& chapter) {
    const QString path = settings().ProgramPath + ManualFile;
    // Without the manual, a warning names its native path and nothing opens. A chapter becomes the
    // URL fragment, for example "manual.html#hardware".
    if (!QFileInfo(path).isFile()) {
        platform::messageBox(ManualMissing.arg(QDir::toNativeSeparators(path)), platform::OkButton,
                             platform::Icon::Warning);
        return;
    }
    QUrl url = QUrl::fromLocalFile(path);
    if (!chapter.isEmpty())
        url.setFragment(chapter);
    openHelpDocument(url, path);
}

void TForm1::openHelpDocument(const QUrl& url, const QString& path) {
    // Said also when the desktop's launcher finds no viewer, which it tells only afterwards.
    const QString text = mainwindowtext::HelpNotOpened.arg(QDir::toNativeSeparators(path));
    // The message text is captured by value, so the failure callback still has it when the
    // launcher reports after this call has returned.
    platform::openDocument(
        url, [text] { platform::messageBox(text, platform::OkButton, platform::Icon::Warning); });
}

void TForm1::About1Click() {
    // Deleting a null pointer does nothing, so the first call needs no test.
    delete auxiliaryState().AboutBox; // the newest box is the one shown
    auto* box = new TAboutBox(this);
    box->exec();
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    // A key with any modifier other than Shift or keypad goes to the base class, so Ctrl+N or
    // Alt+P keep their shortcuts. A bare or shifted N toggles the notes action and applies it, and
    // P calls SBPauClick.
    if (event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_N:
        aNotes1->setChecked(!aNotes1->isChecked());
        aNotesExecute(aNotes1->isChecked());
        break;
    case Qt::Key_P:
        SBPauClick();
        break;
    default:
        QMainWindow::keyPressEvent(event);
    }
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // While closing, the children are not laid out. An exception from the hook is shown with the
    // ResizeError prefix instead of leaving the event handler.
    if (closing_)
        return;
    try {
        if (hooks.layoutChildren)
            hooks.layoutChildren();
    } catch (const std::exception& e) {
        platform::messageBox(mainwindowtext::ResizeError + QString::fromLocal8Bit(e.what()),
                             platform::OkButton, platform::Icon::Error);
    }
}

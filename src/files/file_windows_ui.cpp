/*
 * Routes the main window's open, save, notes, CSV and View actions to the data-file readers and
 * writers, and pushes what they read into the curve window, the kinetics display state and the
 * notes window. connect() installs lambdas on the form's hooks, and each lambda calls a
 * FileWindows method. Saves run a file dialog, choose between data and picture from the chosen
 * name and filter, and write the notes side file beside kinetics data. Reading opens the file,
 * dispatches on its first four bytes, and fills the shared measurement buffers and display state
 * before plotting. The one FileWindows is reached through fileWindows() after setFileWindows has
 * stored it.
 */
#include "files/file_windows_ui.h"

#include "auxiliary/notes_window.h"
#include "curve/curve_window.h"
#include "curve/curve_windows_ui.h"
#include "files/csv_export.h"
#include "files/data_file.h"
#include "files/view_window.h"
#include "kinetics/kinetics_view.h"
#include "measure/run_events.h"
#include "platform/chart_widget.h"
#include "platform/file_dialog.h"
#include "platform/messages.h"
#include "shell/main_window.h"
#include "shell/status_bar_widget.h"
#include "state/app_state.h"
#include "state/auxiliary_state.h"
#include "state/curve_state.h"
#include "state/kinetics_state.h"
#include "state/measure_state.h"
#include "state/monitor_state.h"
#include "state/settings.h"

#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace {

// Null until setFileWindows is called, so any caller of fileWindows() before then gets null.
FileWindows* g_windows = nullptr;

const QString kCannotSave = QStringLiteral("Can not save this graphic to this format.");

// The widget inside the MDI area's active sub-window, or null when there is no MDI area or no
// active sub-window; the hooks compare it with known windows to decide what an action applies to.
QWidget* activeChild(TForm1& form) {
    QMdiSubWindow* sub = form.mdiArea ? form.mdiArea->activeSubWindow() : nullptr;
    return sub ? sub->widget() : nullptr;
}

// A chart found among the active child's descendants, or null; a null result makes a kinetics
// picture save write nothing and say nothing.
platform::Chart* activeChart(TForm1& form) {
    QWidget* child = activeChild(form);
    return child ? child->findChild<platform::Chart*>() : nullptr;
}

} // namespace

FileWindows* fileWindows() {
    return g_windows;
}
void setFileWindows(FileWindows* windows) {
    g_windows = windows;
}

// Starts from the recorded run's header. For kinetics loaded from a file, all three channel
// columns are forced on and the temperature column follows the file, so the live channel switches
// do not drop columns the file had.
KineticsFileHeader currentKineticsHeader() {
    const auto& k = kineticsDisplay();
    KineticsFileHeader h = recordedKineticsHeader();
    if (k.FileLoaded && k.kineticsFromFile) {
        // Everything in the buffer came from the file: write it back as it was.
        h.channel1On = h.channel2On = h.subsidiaryOn = true;
        h.showTemperature = k.fileTemperature;
    }
    return h;
}

// The suffix is compared in lower case, so "Run.PNG" gives Png; no suffix, or any other suffix,
// gives nothing and the dialog filter decides instead.
std::optional<PictureKind> pictureKindOf(const QString& fileName) {
    const QString extension = QFileInfo(fileName).suffix().toLower();
    if (extension == QLatin1String("bmp"))
        return PictureKind::Bitmap;
    if (extension == QLatin1String("svg"))
        return PictureKind::Svg;
    if (extension == QLatin1String("png"))
        return PictureKind::Png;
    return std::nullopt;
}

// Anything that is neither Bitmap nor Svg is written as PNG; the failure message is shown here, so
// callers need only the return value.
bool saveChartPicture(platform::Chart& chart, const QString& fileName, PictureKind kind) {
    const bool ok = kind == PictureKind::Bitmap ? chart.saveBmp(fileName)
                    : kind == PictureKind::Svg  ? chart.saveSvg(fileName)
                                                : chart.savePng(fileName);
    if (!ok)
        platform::showMessage(QStringLiteral("Error of writing to file ") + fileName);
    return ok;
}

// Every hook and save goes through form_, so the form must outlive this object.
FileWindows::FileWindows(TForm1& form) : form_(form) {}

// The lambdas capture this, so this object must outlive the form's hooks.
void FileWindows::connect() {
    form_.hooks.readDataFile = [this](const QString& name) { return ReadDataFile(name); };
    // Returns false and adds nothing unless the View window exists and is the active child.
    form_.hooks.addFileToView = [this] {
        if (!view_ || activeChild(form_) != view_)
            return false;
        view_->AddFileClick();
        return true;
    };
    // The View window gets its own graphics save, the curve window the curve save, and any other
    // active child (or none) the kinetics save.
    form_.hooks.saveFile = [this] {
        QWidget* child = activeChild(form_);
        if (view_ && child == view_)
            view_->SaveGraphicsClick();
        else if (child && child == curveWindows()->window())
            SaveData(QStringLiteral("SPR 1"));
        else
            SaveData(QStringLiteral("SPR 2"));
    };
    form_.hooks.saveKinetics = [this] { SaveData(QStringLiteral("SPR 2")); };
    form_.hooks.saveNotes = [this] { return SaveNotes(); };
    form_.hooks.exportCsv = [this] { ExportCsv(); };
    form_.hooks.viewWindow = [this] { openViewWindow(); };
}

// Created only once while it lives; WA_DeleteOnClose deletes it on close, the QPointer then reads
// null, and the next call makes a fresh window.
TKineticGraph& FileWindows::openViewWindow() {
    if (!view_) {
        auto* window = new TKineticGraph(form_);
        QMdiSubWindow* frame = form_.addChildWindow(window);
        frame->setAttribute(Qt::WA_DeleteOnClose);
        frame->showMaximized();
        view_ = window;
    }
    return *view_;
}

// Only "SPR 2" selects the kinetics save; any other text saves the curve.
void FileWindows::SaveData(const QString& windowName) {
    const bool kinetics = windowName == QStringLiteral("SPR 2");
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Save;
    request.title =
        kinetics ? QStringLiteral(" Save SPR2 to file") : QStringLiteral(" Save SPR1 to file");
    request.filter =
        kinetics ? QStringLiteral("Data files (.sp2;.spr - last data only)|*.sp2;*.spr|Bitmap "
                                  "files |*.bmp|Metafiles |*.svg|All files|*.*")
                 : QStringLiteral("Data files (.sp1;.spr - last data only)|*.sp1;*.spr|Bitmap "
                                  "files |*.bmp|Metafiles |*.svg|All files|*.*");
    // The index follows the filter string from 1: 1 data, 2 bitmap, 3 SVG; 4 ("All files") gets no
    // default extension.
    request.filterIndex = form_.saveFilterIndex;
    switch (form_.saveFilterIndex) {
    case 1:
        request.defaultExtension = kinetics ? QStringLiteral("sp2") : QStringLiteral("sp1");
        break;
    case 2:
        request.defaultExtension = QStringLiteral("bmp");
        break;
    case 3:
        request.defaultExtension = QStringLiteral("svg");
        break;
    default:
        break;
    }
    request.fileName = dialogStartName(settings().lastDataFile);
    const auto answer = platform::runFileDialog(request, &form_);
    if (!answer.accepted) {
        // A cancel writes nothing, notes included, and says nothing.
        settings().lastDataFile = request.fileName;
        form_.setStatus(QStringLiteral(" Ready"));
        return;
    }
    // The chosen filter is kept for the next save dialog.
    form_.fileHistory.append(answer.fileName);
    form_.saveFilterIndex = answer.filterIndex;
    const QString fileName = answer.fileName;
    settings().lastDataFile = fileName;
    // A name typed with a picture's extension is saved as that picture; otherwise the filter
    // decides: 1 data, 2 bitmap, 3 metafile (SVG).
    std::optional<PictureKind> picture = pictureKindOf(fileName);
    // Examples: "run.svg" with filter 1 is saved as SVG because the extension wins; "run.sp2" with
    // filter 2 becomes a bitmap; "run.txt" with filter 4 is neither data nor picture and gets
    // kCannotSave.
    if (!picture && answer.filterIndex == 2)
        picture = PictureKind::Bitmap;
    if (!picture && answer.filterIndex == 3)
        picture = PictureKind::Svg;
    const bool data = !picture && answer.filterIndex == 1;

    auto& m = measureState();
    if (kinetics) {
        if (data) {
            // Without a kinetics buffer a data save writes nothing and reports nothing; the
            // unsaved flag is cleared only after a successful write.
            if (m.KinData) {
                if (auto error = WriteKineticsFile(fileName, *m.KinData, currentKineticsHeader()))
                    platform::showMessage(fileName + '\r' + *error);
                else
                    appState().kineticsUnsaved = false;
            }
        } else if (picture) {
            // The picture comes from whatever chart the active child holds, which need not be a
            // kinetics window.
            if (platform::Chart* chart = activeChart(form_))
                saveChartPicture(*chart, fileName, *picture);
        } else {
            platform::showMessage(kCannotSave);
        }
        // Runs after every accepted kinetics save, whether data, picture or refused, with errors
        // shown.
        writeSideFile(fileName, true);
    } else {
        TSPR1* curve = curveWindows() ? curveWindows()->window() : nullptr;
        const auto& d = curveDisplay();
        // Curve data is written only while the curve window is active and its title still equals
        // the stored CurveFileCaption; a data request that fails this falls through to
        // kCannotSave, because picture is unset whenever data is set.
        const bool curveActive =
            curve && activeChild(form_) == curve && curve->windowTitle() == d.CurveFileCaption;
        if (data && curveActive) {
            if (m.CurveData) {
                if (auto error = WriteCurveFile(fileName, *m.CurveData, m.CurvePointCount,
                                                d.CurveDataSource))
                    platform::showMessage(*error);
                else
                    appState().curveUnsaved = false;
            }
        } else if (picture && curve) {
            // A curve picture is saved from the curve window whenever it exists, even when another
            // window is active.
            saveChartPicture(*curve->chart(), fileName, *picture);
        } else {
            platform::showMessage(kCannotSave);
        }
    }
    form_.setStatus(QStringLiteral(" Ready"));
}

// Returns true without writing anything when there is neither a notes window nor any run event.
// With reportErrors false, as auto-save calls it, a failure is silent and the notes stay unmarked.
bool FileWindows::writeSideFile(const QString& dataFileName, bool reportErrors) {
    TFormNotes* notes = auxiliaryState().FormNotes;
    const QList<RunEvent>& events = runEvents();
    // The notes window makes a side file even while empty, as it always did.
    if (!notes && events.isEmpty())
        return true;
    QStringList memo = notes ? notes->lines() : QStringList();
    if (!events.isEmpty() && memo == QStringList{QString()})
        memo.clear(); // an empty memo adds no empty line before the events
    // sideFileLines joins the memo and the events; the notes file name is derived from the data
    // file name, not chosen here.
    if (auto error = writeNotesFile(dataFileName, sideFileLines(memo, events))) {
        if (reportErrors)
            platform::showMessage(notesFileName(dataFileName) + '\r' + *error);
        return false;
    }
    if (notes && reportErrors)
        notes->markSaved();
    return true;
}

// With no notes window there is nothing to save, and that counts as success.
bool FileWindows::SaveNotes() {
    TFormNotes* notes = auxiliaryState().FormNotes;
    if (!notes)
        return true;
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Save;
    request.title = QStringLiteral(" Save Notes to file");
    request.filter = QStringLiteral("Notes (*.txt)|*.txt|All files|*.*");
    request.defaultExtension = QStringLiteral("txt");
    const QString last = settings().lastDataFile;
    // A last name holding a wildcard, such as the stripped name a cancelled save leaves, is no
    // usable data name, so "notes.txt" is offered instead.
    request.fileName =
        last.contains(QLatin1Char('*')) ? QStringLiteral("notes.txt") : notesFileName(last);
    const auto answer = platform::runFileDialog(request, &form_);
    // The chosen name goes through notesFileName too: "day.1.txt" writes "day.txt", while
    // "run.txt" stays "run.txt".
    if (!answer.accepted)
        return false;
    // The notes of a data file are its side file, whatever name the data file was given; the
    // events of the kinetics in memory go with them.
    return writeSideFile(answer.fileName, true);
}

void FileWindows::AutoSave() {
    auto& s = settings();
    if (s.autoSaveOn) {
        // The status text is swapped only for the write and restored afterwards; repaint makes it
        // show during the synchronous write.
        const QString previous = form_.status();
        form_.setStatus(QStringLiteral(" AutoSave SPR 2"));
        form_.repaint();
        auto& m = measureState();
        if (m.KinData) {
            if (auto error = WriteKineticsFile(s.autoSaveKineticsFile, *m.KinData,
                                               currentKineticsHeader())) {
                platform::showMessage(s.autoSaveKineticsFile + '\n' + *error + '\n' +
                                      QStringLiteral("AutoSave disabled."));
                // A failed write turns auto-save off, so later points neither retry the write nor
                // repeat the message.
                s.autoSaveOn = false;
            } else if (!runEvents().isEmpty()) {
                // The run's events go with the copy too; the copy is what is left after a crash.
                writeSideFile(s.autoSaveKineticsFile, false);
            }
        }
        form_.setStatus(previous);
        // The time is row 0 of the kinetics buffer at KinShown; the two kinetic modes mean tenths
        // of a second, any other mode seconds.
        const bool slope = m.MeasMode == ModeKinetic || m.MeasMode == ModeKineticFile;
        const double time = m.KinData ? m.KinData->at(0, m.KinShown) : 0.0;
        form_.SBar1()->setPanelText(7, autoSaveStatusText(s.autoSaveKineticsFile, time, slope));
        form_.repaint();
    }
    // Cleared whether or not auto-save is on.
    autoSaveRequested = false;
}

// Example: "/data/run.sp2" gives "run.sp2" unless full file names are set.
QString FileWindows::caption(const QString& fileName) const {
    return settings().fullFileNames ? fileName : QFileInfo(fileName).fileName();
}

// BothChannels is forced on for the read and put back on every return path. Returns true even when
// the file could not be opened (the message is already shown) and false only when the operator
// cancels replacing the kinetics or the notes.
bool FileWindows::ReadDataFile(const QString& fileName) {
    auto& s = settings();
    const bool both = s.BothChannels;
    s.BothChannels = true;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        platform::showMessage(file.errorString() + QStringLiteral("  \"") + fileName + '"');
        s.BothChannels = both;
        return true;
    }
    const QByteArray bytes = file.readAll();
    // The questions come before any dispatch, so a cancel leaves buffers and windows as they were;
    // a refused kinetics question means the notes question is never asked.
    file.close();
    // A kinetics file takes the place of the kinetics in memory and of their notes: what is in no
    // file yet is asked about first, and Cancel opens nothing.
    if (dataFileKind(bytes.left(4)) == DataFileKind::Kinetics &&
        (!form_.askBeforeReplacingKinetics() || !form_.askBeforeReplacingNotes())) {
        s.BothChannels = both;
        return false;
    }
    switch (dataFileKind(bytes.left(4))) {
    case DataFileKind::Curve:
        readCurve(fileName, bytes);
        break;
    case DataFileKind::Kinetics:
        readKinetics(fileName, bytes);
        break;
    case DataFileKind::Other:
        // A file of any other tag reads nothing and only sets FileLoaded.
        kineticsDisplay().FileLoaded = true;
        break;
    }
    s.BothChannels = both;
    return true;
}

// The buffer is created on first use and reused afterwards.
bool FileWindows::readCurve(const QString& fileName, const QByteArray& bytes) {
    auto& m = measureState();
    kineticsDisplay().FileLoaded = true;
    if (!m.CurveData)
        m.CurveData = std::make_unique<CurveBuffer>();
    const CurveFileRead r = readCurveFile(bytes, *m.CurveData);
    m.CurvePointCount = r.pointsRead;
    auto& d = curveDisplay();
    d.CurveAxisRange = r.CurveAxisRange;
    // Integer division, with the upper bound raised by one: 3000 and 4500 give 50 and 76; the last
    // two values are copied unchanged.
    d.CurveAxisRange[0] = r.CurveAxisRange[0] / 60;
    d.CurveAxisRange[1] = r.CurveAxisRange[1] / 60 + 1;
    d.CurveXTitle = r.CurveXTitle;
    d.CurveYTitle = r.CurveYTitle;
    d.CurveDataSource = CurveSource::File;

    // The points go to the last two series, channel 1 then channel 2.
    TSPR1& window = curveWindows()->ensure();
    // A window that already exists takes the file's axes and titles too.
    window.FormRes();
    window.AddCurve();
    platform::Chart* chart = window.chart();
    const int first = window.n_series - 2;
    QList<QPointF> one, two;
    // A channel value of 0 or less is left out of its series, so the zero a bad line leaves in the
    // buffer draws no point.
    for (int i = 1; i <= r.pointsRead; ++i) {
        const double x = curveAngle(m.CurveData->at(0, i), CurveSource::File);
        if (m.CurveData->at(1, i) > 0)
            one.append({x, double(m.CurveData->at(1, i))});
        if (m.CurveData->at(2, i) > 0)
            two.append({x, double(m.CurveData->at(2, i))});
    }
    chart->appendPoints(first, one);
    chart->appendPoints(first + 1, two);
    // Each bad line has its box; a binary file would make thousands, so the rest are counted.
    constexpr int kShown = 5;
    // Example: 12 bad lines show 5 boxes and then "7 more lines could not be read."
    for (int e = 0; e < r.errors.size() && e < kShown; ++e)
        platform::showMessage(r.errors[e]);
    if (r.errors.size() > kShown)
        platform::showMessage(
            QStringLiteral("%1 more lines could not be read.").arg(r.errors.size() - kShown));
    // The title is stored as CurveFileCaption, which SaveData compares against before writing
    // curve data back.
    window.setWindowTitle(caption(fileName));
    d.CurveFileCaption = window.windowTitle();
    m.curveDataPresent = true;
    // The newest curve now is the file's own.
    appState().curveUnsaved = false;
    return true;
}

// Display state is updated before the read, and FileLoaded is set even when the file holds no
// readable point.
bool FileWindows::readKinetics(const QString& fileName, const QByteArray& bytes) {
    auto& m = measureState();
    auto& k = kineticsDisplay();
    k.FileLoaded = true;
    // The file is drawn, and saved again, as the run that wrote it: slope kinetics with times in
    // tenths of a second for "spr3", seconds otherwise, whatever ran before.
    const bool slope = bytes.startsWith("spr3");
    // "spr3" sets ModeKineticFile; for "spr2" only a previous ModeKineticFile falls back to
    // ModeIdle, and any other running mode is left as it was.
    if (slope)
        m.MeasMode = ModeKineticFile;
    else if (m.MeasMode == ModeKineticFile)
        m.MeasMode = ModeIdle;
    m.LastMode = slope ? ModeKineticFile : ModeIdle;
    if (!m.KinData)
        m.KinData = std::make_unique<KinBuffer>();
    // The answer decides the window; the temperatures are kept either way, so that saving the
    // file again gives it back whole.
    bool showTemperatureWindow = false;
    // The callback runs only when the file announces a temperature, and it records the answer in
    // showTemperatureWindow.
    const KineticsFileRead r = readKineticsFile(bytes, *m.KinData, [&showTemperatureWindow] {
        showTemperatureWindow = platform::messageBox(QStringLiteral("Make of Temperature window ?"),
                                                     platform::YesNo) == platform::Button::Yes;
        return true;
    });
    k.KinAxisRange = r.KinAxisRange;
    k.KinTimeTitle = r.KinTimeTitle;
    k.KinAxisTitle = r.KinAxisTitle;
    // Degrees, or relative units when the title says "r.u." (as the batch export draws it).
    const KineticsDrawing drawing = fileDrawing(r.slope, r.KinAxisTitle);
    settings().AxisUnit = static_cast<quint8>(drawing.unit);
    k.kineticsFromFile = true;
    k.fileTemperature = r.temperature;
    k.fileAngles = drawing.angles;
    // Both indexes are set to the points read, so the plot of points 1 .. KinShown shows all of
    // them; a read that ended early keeps and plots what came before the error.
    m.KinPointIndex = r.pointsRead;
    m.KinShown = r.pointsRead;
    if (!r.error.isEmpty())
        platform::showMessage(r.error);
    // The events of the run that wrote the file, from its side file: marks and pause gaps.
    QList<RunEvent> events;
    // Only side-file lines that parse as run events are taken; with no side file the list stays
    // empty and replaces the events of any earlier run.
    if (const auto side = readNotesFile(fileName))
        for (const QString& line : *side)
            if (const auto e = parseRunEventLine(line))
                events << *e;
    setRunEvents(events);
    if (plotReadKinetics)
        plotReadKinetics(caption(fileName), r.temperature, showTemperatureWindow);
    readNotes(fileName);
    appState().CycleDone = true;
    return true;
}

void FileWindows::readNotes(const QString& fileName) {
    // The notes window shows the notes of the file opened, never those of other files with them:
    // a file without a side file has an empty page.
    const auto lines = readNotesFile(fileName);
    // Without a side file an open notes window is emptied; none is opened for it.
    if (!lines) {
        if (TFormNotes* notes = auxiliaryState().FormNotes)
            notes->showFileNotes({}, false);
        return;
    }
    // The notes window is opened through its menu action; if that still leaves none, nothing is
    // shown.
    if (!auxiliaryState().FormNotes)
        form_.aNotes1->trigger();
    TFormNotes* notes = auxiliaryState().FormNotes;
    if (!notes)
        return;
    form_.aNotes1->setChecked(false);
    // The side file's lines as they are: the event lines among them come back as marks too.
    notes->showFileNotes(*lines, true);
}

// A cancel changes neither the history nor the status; the chosen name enters the history before
// the write, so it is listed even when the write fails.
void exportCsvThroughDialog(TForm1& form, QWidget* parent,
                            const std::function<QByteArray()>& makeCsv) {
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Save;
    request.title = QStringLiteral(" Export CSV");
    request.fileName = dialogStartName(settings().lastDataFile);
    request.filter = QStringLiteral("CSV files (*.csv)|*.csv|All files|*.*");
    request.defaultExtension = QStringLiteral("csv");
    const auto answer = platform::runFileDialog(request, parent);
    // makeCsv is never called on a cancel.
    if (!answer.accepted)
        return;
    form.fileHistory.append(answer.fileName);
    if (auto error = writeFileAtomically(answer.fileName, makeCsv()))
        platform::showMessage(answer.fileName + '\r' + *error);
    form.setStatus(QStringLiteral(" Ready"));
}

// Unlike SaveData, the curve is chosen whenever its window is active, with no caption check.
void FileWindows::ExportCsv() {
    auto& m = measureState();
    TSPR1* curve = curveWindows() ? curveWindows()->window() : nullptr;
    const bool curveActive = curve && activeChild(form_) == curve;
    // With the chosen buffer missing no dialog opens and nothing is said.
    if (curveActive ? !m.CurveData : !m.KinData)
        return;
    // The lambda captures by reference; it runs inside exportCsvThroughDialog before that returns,
    // while m and curveActive still exist.
    exportCsvThroughDialog(form_, &form_, [&] {
        if (curveActive)
            return curveCsv(*m.CurveData, m.CurvePointCount, curveDisplay().CurveDataSource);
        // The columns and points of the kinetics file that "Save file" would write.
        const KineticsFileHeader h = currentKineticsHeader();
        KineticsCsvOptions o;
        o.slope = h.slope;
        // Relative units only when the axis title is exactly "r.u.".
        o.relativeUnits = h.KinAxisTitle == QStringLiteral("r.u.");
        o.temperature = h.showTemperature;
        o.channel1 = h.channel1On;
        o.channel2 = h.channel2On;
        o.subsidiary = h.subsidiaryOn;
        return kineticsCsv(*m.KinData, h.points, o);
    });
}

// The dialog gets no title or filter; fileName changes only on accept, and it enters the history
// before the write.
void FileWindows::SaveResults(QString& fileName, const QString& text) {
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Save;
    request.fileName = fileName;
    const auto answer = platform::runFileDialog(request, &form_);
    if (!answer.accepted)
        return;
    fileName = answer.fileName;
    form_.fileHistory.append(fileName);
    if (auto error = writeResultsFile(fileName, text))
        platform::showMessage(fileName + '\r' + *error);
}

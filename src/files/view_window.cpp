/*
 * A View window that overlays several stored files on one chart. Each added file is opened and
 * sent to readSensorgramTable when it is a foreign text table, or else to ReadViewFile into one
 * buffer shared by every window, and then drawn: two series per data file, one per table curve.
 * The first file decides whether the window shows curves or kinetics, later files must match, and
 * Clear resets that choice. The value axis is automatic or spans the ranges the data files were
 * stored with, kept in fileRanges_.
 */
#include "files/view_window.h"

#include "curve/dip.h"
#include "files/csv_export.h"
#include "files/data_file.h"
#include "files/file_windows_ui.h"
#include "files/sensorgram_table.h"
#include "files/stored_run.h"
#include "files/stored_run_ui.h"
#include "platform/chart_widget.h"
#include "platform/file_dialog.h"
#include "platform/messages.h"
#include "shell/main_window.h"
#include "state/measure_state.h"
#include "state/settings.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Kept for the program's run once allocated: a later window reads into the same buffer.
ViewBuffer& viewBuffer() {
    // A read overwrites rows 1 .. n_t only; viewSeries reads no further, so points an earlier file
    // left beyond them are never drawn.
    static ViewBuffer buffer;
    return buffer;
}

// Each filter is a run of description and pattern pairs joined by "|".
const QString kOpenFilter = QStringLiteral(
    "Data files (.spr;.sp1;.sp2)|*.spr;*.sp1;*.sp2|spd - file|*.spd|chg - file|*.chg|"
    "Sensorgram tables (.txt;.csv)|*.txt;*.csv");
// SaveGraphicsClick takes filterIndex 1 as the Bitmap entry and 2 as the Metafiles entry.
const QString kSaveFilter = QStringLiteral("Bitmap files (*.bmp)|*.bmp|Metafiles (*.svg)|*.svg");

} // namespace

TKineticGraph::TKineticGraph(TForm1& form, QWidget* parent) : QWidget(parent), form_(form) {
    setWindowTitle(QStringLiteral("View..."));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Chart_ = new platform::Chart(this);
    Chart_->setContextMenuPolicy(Qt::NoContextMenu);
    layout->addWidget(Chart_);
    Chart_->setBackgroundColor(platform::colorFromStored(settings().viewColor));
    Chart_->setPlotAreaColor(Qt::white);
    Chart_->setLegendVisible(settings().legend[4]);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->addAction(QStringLiteral("Add File"), this, &TKineticGraph::AddFileClick);
    PopupMenu1->addAction(QStringLiteral("Clear"), this, &TKineticGraph::ClearClick);
    axisAutoItem_ =
        PopupMenu1->addAction(QStringLiteral("Axis Auto"), this, &TKineticGraph::AxisAutoClick);
    axisAutoItem_->setCheckable(true);
    legendItem_ =
        PopupMenu1->addAction(QStringLiteral("Legend"), this, &TKineticGraph::LegendClick);
    legendItem_->setCheckable(true);
    PopupMenu1->addAction(QStringLiteral("Save Graphics"), this, &TKineticGraph::SaveGraphicsClick);
    PopupMenu1->addAction(QStringLiteral("Export CSV"), this, &TKineticGraph::ExportCsvClick);
    // "Copy clipboard" and "Print" trigger the main form's actions, which AddFileNamed and
    // AddTable enable once something is drawn.
    PopupMenu1->addAction(QStringLiteral("Copy clipboard"), form_.aCopy2Clipboard,
                          &QAction::trigger);
    PopupMenu1->addAction(QStringLiteral("Print"), form_.aPrinting, &QAction::trigger);
    PopupMenu1->addAction(QStringLiteral("Delete Window"), this, &TKineticGraph::DeleteWindowClick);
    connect(Chart_, &platform::Chart::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(Chart_->mapToGlobal(pos)); });
}

TKineticGraph::~TKineticGraph() {
    // Emitted on every destruction, including the deleteLater of DeleteWindowClick.
    emit deleted();
}

void TKineticGraph::contextMenuEvent(QContextMenuEvent* event) {
    // The check marks are taken from the settings each time the menu opens, so they show the
    // current state.
    axisAutoItem_->setChecked(settings().viewAxisAuto);
    legendItem_->setChecked(settings().legend[4]);
    PopupMenu1->popup(event->globalPos());
}

void TKineticGraph::AddFileClick() {
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Open;
    request.fileName = settings().lastDataFile;
    request.filter = kOpenFilter;
    request.defaultExtension = QStringLiteral("spr");
    const auto result = platform::runFileDialog(request, this);
    if (!result.accepted)
        return;
    settings().lastDataFile = result.fileName;
    // The name goes into the history before the file is read, so a file that fails to read is
    // listed too.
    form_.fileHistory.append(result.fileName);
    AddFileNamed(result.fileName);
}

bool TKineticGraph::AddFileNamed(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        platform::showMessage(file.errorString() + QStringLiteral("  \"") + fileName + '"');
        return false;
    }
    const QByteArray bytes = file.readAll();
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    // A table only when the first four bytes are no known data-file kind, the extension is neither
    // spd nor chg, and the text passes looksLikeSensorgramTable; anything else goes to
    // ReadViewFile.
    if (dataFileKind(bytes.left(4)) == DataFileKind::Other && suffix != QLatin1String("spd") &&
        suffix != QLatin1String("chg") && looksLikeSensorgramTable(bytes))
        return AddTable(bytes, fileName);
    // No window kind for the first file, so its tag decides curve or kinetics view; later files
    // are checked against curveView.
    const ViewFileRead r = ReadViewFile(
        bytes, fileName, firstCurve ? std::nullopt : std::optional<bool>(curveView), viewBuffer());
    if (!r.accepted) {
        platform::showMessage(r.message);
        return false;
    }
    if (!r.message.isEmpty())
        platform::showMessage(r.message); // read up to a bad line: what was read is plotted
    // The shared BaseMode changes only when a kinetics file's value title held "r.u." or "degree".
    if (r.baseMode)
        measureState().BaseMode = *r.baseMode;
    const QString bare = QFileInfo(fileName).fileName();
    // Titles join with " || ", as in "a.spr || b.spr".
    Chart_->setTitle(firstCurve ? bare : Chart_->title() + QStringLiteral(" || ") + bare);
    form_.aCopy2Clipboard->setEnabled(true);
    form_.aPrinting->setEnabled(true);
    curveView = r.curveView;
    AddGraph(r, fileName);
    return true;
}

bool TKineticGraph::AddTable(const QByteArray& bytes, const QString& fileName) {
    // Sensorgrams exported by other software: time in seconds, one series per curve, drawn in
    // minutes beside kinetics files.
    if (!firstCurve && curveView) {
        // A table holds kinetics only, so a curve window refuses it with the curve mismatch
        // message; an empty or kinetics window takes it.
        platform::showMessage(kViewCurveMismatch);
        return false;
    }
    const SensorgramTable table = readSensorgramTable(bytes);
    if (!table.error.isEmpty()) {
        platform::showMessage(table.error + QStringLiteral("  \"") + fileName + '"');
        return false;
    }
    const QString bare = QFileInfo(fileName).fileName();
    Chart_->setTitle(firstCurve ? bare : Chart_->title() + QStringLiteral(" || ") + bare);
    form_.aCopy2Clipboard->setEnabled(true);
    form_.aPrinting->setEnabled(true);
    // A table adds no stored range to fileRanges_, so the left axis is set automatic here; a later
    // data file's applyValueAxis may fix it to the stored ranges again.
    Chart_->setAxisAutomatic(platform::ChartAxis::Left, true);
    for (const SensorgramCurve& curve : table.curves) {
        const int s = Chart_->addSeries(platform::SeriesKind::FastLine);
        n_series = Chart_->seriesCount();
        // The number is the series count after adding: the third series, from "run.csv" for curve
        // "Ab1", is titled "3-run.csv Ab1".
        Chart_->setSeriesTitle(s, QString::number(n_series) + '-' + bare + ' ' + curve.title);
        Chart_->setSeriesPenWidth(s, settings().lineWidth);
        QList<QPointF> points;
        points.reserve(static_cast<qsizetype>(curve.x.size()));
        for (std::size_t i = 0; i < curve.x.size(); ++i)
            points.append(QPointF(curve.x[i] / 60.0, curve.y[i]));
        Chart_->appendPoints(s, points);
    }
    curveView = false;
    firstCurve = false;
    return true;
}

void TKineticGraph::AddCurve(const QString& fileName) {
    const QString bare = QFileInfo(fileName).fileName();
    // Each data file gets two series, channel 1 then channel 2, so AddGraph finds them at n_series
    // - 2 and n_series - 1.
    for (int k = 0; k < 2; ++k) {
        const int s = Chart_->addSeries(platform::SeriesKind::FastLine);
        n_series = Chart_->seriesCount();
        // The legend tells the files and their channels apart.
        Chart_->setSeriesTitle(s, QString::number(n_series) + '-' + bare +
                                      QStringLiteral(" (channel %1)").arg(k + 1));
        Chart_->setSeriesPenWidth(s, settings().lineWidth);
    }
}

void TKineticGraph::AddGraph(const ViewFileRead& file, const QString& fileName) {
    AddCurve(fileName);
    double y02 = file.y02;
    double y12 = file.y12;
    // Converted with degree2index for kinetics files whose value title names the refractive index.
    if (file.SPR2Axis == 2 && !file.curveView) {
        y02 = degree2index(y02);
        y12 = degree2index(y12);
    }
    // A ".chg" file turns Axis Auto on in the settings, and it stays on for later files until it
    // is toggled.
    if (file.chg)
        settings().viewAxisAuto = true;
    // The range is kept before applyValueAxis so that this file's range is in view.
    fileRanges_.append({y02, y12});
    applyValueAxis();
    const ViewSeries series = viewSeries(file, viewBuffer());
    if (file.curveView) {
        Chart_->appendPoints(n_series - 2, series.channel1);
        Chart_->appendPoints(n_series - 1, series.channel2);
    } else {
        // As the kinetics window draws the run: its pauses and stretches without points are
        // breaks in the lines, its events marks.
        const ViewBuffer& buffer = viewBuffer();
        // Must match viewSeries's divisor, 600 for "spr3" tenths of a second and 60 for seconds,
        // or the breaks fall at the wrong minutes.
        const double perMinute = file.mode_m == 4 ? 600.0 : 60.0;
        const QList<RunEvent> events = storedRunEvents(fileName);
        // Breaks are minutes, not point indices, because viewSeries may drop points with
        // non-positive values, so series positions and buffer indices differ.
        const QList<double> breaks = breakMinutes(
            events, file.n_t, [&buffer, perMinute](int i) { return buffer.at(0, i) / perMinute; });
        appendPieces(*Chart_, n_series - 2, splitAtBreaks(series.channel1, breaks));
        appendPieces(*Chart_, n_series - 1, splitAtBreaks(series.channel2, breaks));
        addEventMarks(*Chart_, events);
    }
    // Later files must now match the window's kind.
    firstCurve = false;
}

void TKineticGraph::applyValueAxis() {
    using platform::ChartAxis;
    // Automatic also when only tables were added, as they leave no ranges.
    if (settings().viewAxisAuto || fileRanges_.isEmpty()) {
        Chart_->setAxisAutomatic(ChartAxis::Left, true);
        return;
    }
    // The ranges the files were stored with, all of them in view.
    double min = fileRanges_.first().first, max = fileRanges_.first().second;
    for (const auto& [low, high] : fileRanges_) {
        min = std::min(min, low);
        max = std::max(max, high);
    }
    // An empty or reversed span is widened, so 5 .. 5 becomes 5 .. 6; the negated test also
    // catches NaN.
    if (!(max > min))
        max = min + 1;
    Chart_->setAxisRange(ChartAxis::Left, min, max);
}

void TKineticGraph::ClearClick() {
    // The next file decides the window's kind again.
    firstCurve = true;
    fileRanges_.clear();
    Chart_->clearMarks();
    Chart_->removeAllSeries();
    n_series = 0;
    Chart_->setTitle({});
}

void TKineticGraph::AxisAutoClick() {
    // The setting is kept, so files added later follow it.
    settings().viewAxisAuto = !settings().viewAxisAuto;
    axisAutoItem_->setChecked(settings().viewAxisAuto);
    // What is shown follows at once.
    applyValueAxis();
}

void TKineticGraph::LegendClick() {
    settings().legend[4] = !settings().legend[4];
    legendItem_->setChecked(settings().legend[4]);
    Chart_->setLegendVisible(settings().legend[4]);
}

void TKineticGraph::SaveGraphicsClick() {
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Save;
    request.title = QStringLiteral(" Save Graphics");
    request.fileName = dialogStartName(settings().lastDataFile);
    request.filter = kSaveFilter;
    request.defaultExtension = QStringLiteral("bmp");
    const auto result = platform::runFileDialog(request, this);
    // On cancel the dialog's starting name is stored, because lastDataFile is shared with
    // AddFileClick.
    settings().lastDataFile = result.accepted ? result.fileName : request.fileName;
    if (result.accepted) {
        // The extension decides the picture kind; only when it names none does the chosen filter
        // decide, and with neither nothing is saved.
        std::optional<PictureKind> kind = pictureKindOf(result.fileName);
        if (!kind && result.filterIndex == 1)
            kind = PictureKind::Bitmap;
        if (!kind && result.filterIndex == 2)
            kind = PictureKind::Svg;
        if (kind)
            saveChartPicture(*Chart_, result.fileName, *kind);
    }
    // The status line is reset whether or not anything was saved.
    form_.setStatus(QStringLiteral(" Ready"));
}

void TKineticGraph::ExportCsvClick() {
    if (n_series == 0)
        return;
    exportCsvThroughDialog(form_, this, [this] {
        QList<CsvSeries> series;
        for (int s = 0; s < Chart_->seriesCount(); ++s)
            series.append({Chart_->seriesTitle(s), Chart_->points(s)});
        // The column titles follow the window's kind; every series, data-file channels and table
        // curves alike, goes into one CSV.
        return curveView ? seriesCsv("angle (degree)", "intensity (counts)", series)
                         : seriesCsv("time (min)", "value", series);
    });
}

void TKineticGraph::DeleteWindowClick() {
    // The main form's check for this window is cleared; deleteLater then destroys it, which emits
    // deleted.
    form_.aKinetic->setChecked(false);
    if (auto* frame = parentWidget())
        frame->close();
    deleteLater();
}

/*
 * Sets up and runs the instrument's main window. The constructor lays out the chart panel, the MDI
 * area and a debug log, builds actions, tool bars, status bar and two timers, then runs
 * FormCreate, which reads settings, restores the tool-bar layout, opens the serial link and fits
 * the actions to the device. Scans and kinetic runs go through runMeasurement, which counts nested
 * runs in runDepth_; stop, pause and Save and Exit check that count and the toggles so that no run
 * starts inside another. Most real work is done by optional hooks, each tested before it is
 * called, and all state is shared through the settings(), appState(), measureState(),
 * pumpSettings() and monitorState() objects.
 */
#include "shell/main_window.h"

#include "auxiliary/splash_window.h"
#include "auxiliary/timer_window.h"
#include "link/commands.h"
#include "link/transport.h"
#include "measure/run_events.h"
#include "measure/scan.h"
#include "platform/chart_widget.h"
#include "platform/cursor.h"
#include "platform/event_pump.h"
#include "platform/messages.h"
#include "shell/main_window_texts.h"
#include "shell/operating_clock.h"
#include "shell/startup.h"
#include "shell/status_bar_widget.h"
#include "shell/status_panels.h"
#include "shell/tool_window_placer_ui.h"
#include "state/app_state.h"
#include "state/auxiliary_state.h"
#include "state/measure_state.h"
#include "state/monitor_state.h"
#include "state/pump_settings.h"
#include "state/settings.h"
#include "state/sounds.h"

#include <QAction>
#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProgressBar>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTime>
#include <QToolBar>
#include <QVBoxLayout>

#include <exception>

namespace {

// Name of the tool-bar layout file, resolved by layoutFile.
const QString LayoutFileName = QStringLiteral("Custom9.usr");
// Command log opened by FormCreate only in debug mode.
const QString CommandLogName = QStringLiteral("SPR_log.txt");
// Written first by saveToolBarLayout and checked by loadToolBarLayout; a file that does not start
// with it is ignored.
constexpr quint32 LayoutMagic = 0x4B39544Bu; // "K9TK"
// Passed both in the file header and to saveState/restoreState; a layout stored under any other
// version is not applied.
constexpr int LayoutVersion = 1;
// Index of the status-bar panel that status() and setStatus() read and write.
constexpr int StatePanel = 0;

// Devices with an amplification stage.
bool hasAmplification(const QString& device) {
    // Exact, case-sensitive names; only for these does FormCreate show aAmplific and reset the
    // amplification to 0.
    return device == QLatin1String("Quandelix-521i") || device == QLatin1String("Korvane-7") ||
           device == QLatin1String("Korvane-71");
}

// Upper-case hex bytes separated by spaces, so the bytes 0x0a 0xff become "0A FF".
QString hexFrame(const QByteArray& frame) {
    return QString::fromLatin1(frame.toHex(' ').toUpper());
}

} // namespace

// The order matters. Actions exist before the tool bars that use them, and the status bar exists
// before FormCreate, whose setStatus and enableIdleActions write to it. The timers are connected
// before start-up, so anything started there fires into its handler.
TForm1::TForm1(MainWindowOptions options, QWidget* parent)
    : QMainWindow(parent), options_(std::move(options)) {
    setObjectName(QStringLiteral("Form1"));
    createCentralArea();
    createActions();
    createToolBars();
    statusBar_ = new PanelStatusBar(this);
    setStatusBar(statusBar_);
    connect(statusBar_, &PanelStatusBar::clickedAt, this, &TForm1::statusBarClicked);

    // One-second tick of the operating clock; startOperatingClock starts it, and it stops itself
    // once the measurement is stopped.
    Timer1.setInterval(1000);
    connect(&Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    // Every five seconds while the monitor toggle is on; aMonitorExecute starts and stops it.
    TimerMonitor.setInterval(5000);
    connect(&TimerMonitor, &QTimer::timeout, this, &TForm1::TimerMonitorTimer);

    FormCreate();
    new ToolWindowPlacer(*this);
}

TForm1::~TForm1() = default;

// Stacks, top to bottom, the chart panel (hidden until used), the MDI area for child windows and
// the debug log; the chart panel and the MDI area share the extra height.
void TForm1::createCentralArea() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    PanelChart = new QWidget(central);
    PanelChart->setObjectName(QStringLiteral("PanelChart"));
    auto* chartLayout = new QVBoxLayout(PanelChart);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    ProgressBar1 = new QProgressBar(PanelChart);
    chartLayout->addWidget(ProgressBar1);
    // Right-clicks on the chart panel open PopMenuAdjust. The lambda reads that pointer only when
    // it runs, so it can be set later, in createActions.
    PanelChart->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PanelChart, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopMenuAdjust->popup(PanelChart->mapToGlobal(pos)); });
    PanelChart->hide();
    layout->addWidget(PanelChart, 1);

    mdiArea = new QMdiArea(central);
    mdiArea->setObjectName(QStringLiteral("mdiArea"));
    mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    layout->addWidget(mdiArea, 1);

    // Shows each sent frame in hex; showFrame writes to it only in debug mode.
    Memo1 = new QPlainTextEdit(central);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    // Keeps only the newest 2000 lines, dropping the oldest, so a long debug session does not grow
    // without bound.
    Memo1->setMaximumBlockCount(2000);
    Memo1->setFixedHeight(110);
    Memo1->hide();
    layout->addWidget(Memo1);

    // Over the child windows at the top left, shown only for a notice such as the battery alarm.
    pNotes_ = new QLabel(central);
    // Left out of the layout, so it floats over the MDI area; showNotice sizes it, places it at
    // 0,0 and raises it.
    pNotes_->setObjectName(QStringLiteral("pNotes"));
    pNotes_->setStyleSheet(QStringLiteral(
        "QLabel { background: yellow; color: red; font-weight: bold; padding: 4px 10px; "
        "border: 1px solid #b0a000; }"));
    pNotes_->hide();

    setCentralWidget(central);
}

// The start-up steps of the window, in order.
void TForm1::FormCreate() {
    // Each step relies on the ones before it: ProgramPath is set before the icon is loaded, the
    // layout is restored after the tool bars exist, and the link is opened after the actions it
    // enables exist.
    Settings& s = settings();
    AppState& app = appState();
    MeasureState& m = measureState();

    // Always ends with a separator, so loadIcon can append a file name directly.
    s.ProgramPath = programPath();
    SoftHelp = helpFileFor(s.DeviceName);
    DeviceHelp = SoftHelp;

    aPurge->setEnabled(s.purgeAvailable);
    // PumpType 1 checks Syringe; 3 or 4 checks Peristaltic; any other value leaves both unchecked.
    const quint8 pumpType = pumpSettings().PumpType;
    aSyringePump->setChecked(pumpType == 1);
    aPeristalticPump->setChecked(pumpType == 3 || pumpType == 4);

    // May switch the tool-bar style and restore bar positions saved at the last exit.
    loadToolBarLayout();
    // The reference adjustment action and the Adjustment tool bar appear only in adjustment mode.
    showAction(aReperAdjustment, app.AdjustMode);
    atbAdjustment->setVisible(app.AdjustMode);

    exchange().ReplyDone = true;
    // Port 0 means no port is configured, so the port dialog is offered before the link is opened.
    if (s.ComPortNumber == 0)
        showPortDialog();

    // A log that cannot be created is reported with its error text; start-up goes on without it.
    if (app.DebugMode) {
        QString error;
        if (!Transport::instance().createCommandLog(CommandLogName, &error))
            platform::messageBox(mainwindowtext::CommandLogError + error, platform::OkButton,
                                 platform::Icon::Error);
    }

    // Marks that no measurement is running, which measurementRunning() and SBStopClick read.
    m.Stopped = true;
    Memo1->setVisible(app.DebugMode);
    setWindowTitle(mainwindowtext::windowTitle(s.DeviceName, app.simulatedInstrument));
    loadIcon();

    aAssotiation->setEnabled(true);
    // Enabled only when at least one pump is configured.
    aPump->setEnabled(pumpConfigured());

    connectLink();

    // Channel entry 5 gates the subsidiary action; when that channel is off, a saved subsidiaryOn
    // is cleared so the toggle does not start checked.
    if (!s.ChannelOn[5])
        s.subsidiaryOn = false;
    aSubsidiary->setEnabled(s.ChannelOn[5]);
    aSubsidiary->setChecked(s.subsidiaryOn);
    aMarkerSPR1->setChecked(s.curveMarks);
    aMarkerSPR2->setChecked(s.kineticsMarks);
    aMarkerSub->setChecked(s.subsidiaryMarks);

    // Values 0 to 4 match the Align submenu's rows, None through Cascade.
    setAlignment(s.windowAlign);
    pNotes_->move(0, 0);
    pNotes_->hide();

    // Hidden first, then shown only for devices with an amplification stage, whose level is reset
    // to 0 and sent to the device.
    showAction(aAmplific, false);
    if (hasAmplification(s.DeviceName)) {
        showAction(aAmplific, true);
        s.AmplLevel = 0;
        SetAmplification(0);
    }

    // Confirmation text used by stopMeasurement and SBStartClick.
    gsQuestion = mainwindowtext::Question;
    // Fills the status panels and syncs the style and shadow checks with the restored layout.
    Refr();
}

// Opens the port and checks that the instrument answers; the program goes on either way.
void TForm1::connectLink() {
    Settings& s = settings();
    MeasureState& m = measureState();
    Transport& link = Transport::instance();

    // A device that has not been set up is tried on port 1.
    const int port = s.DeviceSet ? s.ComPortNumber : 1;
    // The portDevice option, when given, replaces the default port-to-device mapping; an empty
    // result means no port is opened.
    const QString device =
        options_.portDevice ? options_.portDevice(port) : serialDeviceForPort(port);
    if (!device.isEmpty())
        link.openPort(device);
    // UniqueConnection keeps a second connectLink from showing each frame twice.
    connect(&link, &Transport::frameSent, this, &TForm1::showFrame, Qt::UniqueConnection);
    // A lost port ends the measurement in progress as a stop does; what was recorded stays in
    // the buffers and can be saved.
    connect(&link, &Transport::portLost, this, [this] {
        MeasureState& state = measureState();
        // Only a running scan or run is stopped; an idle window just shows the message.
        if (state.ScanActive || state.MeasMode != ModeIdle)
            state.Stopped = true;
        setStatus(QStringLiteral(" Connection to the instrument lost"));
    });

    m.MeasMode = ModeIdle;
    // The second call leaves the actions in their idle state; the status it writes is then
    // replaced by Ready below.
    enableIdleActions(false);
    enableIdleActions(true);
    // The saved normal geometry is applied first, so un-maximizing returns to it.
    move(s.mainLeft, s.mainTop);
    resize(s.mainWidth, s.mainHeight);
    if (s.mainMaximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    setStatus(statusbar::Ready);

    m.KinPointIndex = 0;
    m.CurvePointCount = 1;

    // Only an instrument that answers is told to turn the laser off; otherwise a warning names the
    // device and port, and start-up goes on.
    if (TestLink())
        LaserOff();
    else
        platform::messageBox(startuptext::deviceNotFound(s.DeviceName, s.ComPortNumber),
                             platform::OkButton, platform::Icon::Warning);
    // Sent whether or not the link test succeeded.
    PumpPower(0, QStringLiteral("Off"));
}

// Made when the adjustment mode first needs it: a chart that is never shown costs nothing.
platform::Chart* TForm1::chart() {
    // Created on first use; inserted at index 0, above ProgressBar1, and given the panel's extra
    // height. The bottom axis spans 0 to 3700, and the legend follows settings().legend[2], the
    // same entry the pop-up menu's Legend switch writes.
    if (!chart_) {
        chart_ = new platform::Chart(PanelChart);
        static_cast<QVBoxLayout*>(PanelChart->layout())->insertWidget(0, chart_, 1);
        chart_->setAxisRange(platform::ChartAxis::Bottom, 0, 3700);
        chart_->setLegendVisible(settings().legend[2]);
    }
    return chart_;
}

// The programPath option overrides the application folder; either way a '/' is appended if
// missing, so "/opt/spr" becomes "/opt/spr/".
QString TForm1::programPath() const {
    QString path = options_.programPath;
    if (path.isEmpty())
        path = QCoreApplication::applicationDirPath();
    if (!path.endsWith(QLatin1Char('/')) && !path.endsWith(QDir::separator()))
        path += QLatin1Char('/');
    return path;
}

// The "> " prefix marks a sent frame; frames are dropped unless debug mode is on.
void TForm1::showFrame(const QByteArray& frame) {
    if (appState().DebugMode)
        Memo1->appendPlainText(QStringLiteral("> ") + hexFrame(frame));
}

void TForm1::showPortDialog() {
    if (options_.choosePort)
        options_.choosePort(this);
}

// Leaves the default icon when the device has no icon file, or when the file is missing or not a
// readable image.
void TForm1::loadIcon() {
    const QString file = iconFileFor(settings().DeviceName);
    if (file.isEmpty())
        return;
    const QString path = settings().ProgramPath + file;
    if (!QFileInfo(path).isFile() || !QImageReader(path).canRead())
        return; // the default icon stays
    const QIcon icon(path);
    setWindowIcon(icon);
    QApplication::setWindowIcon(icon);
}

// The layout file holds the tool-bar style, the menu shadow switch and the window state of the
// tool bars.
QString TForm1::layoutFile(bool forWriting) const {
    // Passes the program folder, the per-user application data folder and the wanted direction to
    // besideProgramFile, which picks the path.
    return besideProgramFile(programPath(),
                             QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                             LayoutFileName, forWriting);
}

// Any open, read or header failure leaves the defaults set in createActions. The field order must
// match saveToolBarLayout exactly.
void TForm1::loadToolBarLayout() {
    QFile file(layoutFile(false));
    if (!file.open(QIODevice::ReadOnly))
        return;
    QDataStream in(&file);
    quint32 magic = 0;
    qint32 version = 0;
    bool standard = true;
    bool shadows = true;
    QByteArray state;
    in >> magic >> version >> standard >> shadows >> state;
    // The stream status is checked once, after all reads, since a short file fails the whole
    // chain.
    if (in.status() != QDataStream::Ok || magic != LayoutMagic || version != LayoutVersion)
        return;
    (standard ? StdStyleActn : XPStyleActn)->setChecked(true);
    setToolBarStyle(standard);
    menuShadows_ = shadows;
    ShadowActn->setChecked(shadows);
    // The bars keep their current places if Qt rejects the saved state.
    restoreState(state, LayoutVersion);
}

void TForm1::saveToolBarLayout() {
    // QSaveFile writes to a temporary file and replaces the old one only on commit, so an
    // interrupted write leaves the previous layout whole.
    QSaveFile file(layoutFile(true));
    if (!file.open(QIODevice::WriteOnly))
        return; // nowhere to write: the next start has the layout it had
    QDataStream out(&file);
    // Order read back by loadToolBarLayout: magic, version, standard style flag, menu shadows,
    // then the window state.
    out << LayoutMagic << qint32(LayoutVersion) << StdStyleActn->isChecked() << menuShadows_
        << saveState(LayoutVersion);
    file.commit();
}

// --- state helpers -------------------------------------------------------------------------------

QString TForm1::status() const {
    return statusBar_->panelText(StatePanel);
}

void TForm1::setStatus(const QString& text) {
    statusBar_->setPanelText(StatePanel, text);
}

QString TForm1::activity() const {
    return statusBar_->activity();
}

void TForm1::setActivity(const QString& text) {
    statusBar_->setActivity(text);
}

// Shown by startKinetic in the end-of-run activity text.
void TForm1::setRunEndReason(const QString& reason) {
    runEndReason_ = reason;
}

// Running means only that Stopped is false; no hook is asked.
bool TForm1::measurementRunning() const {
    return !measureState().Stopped;
}

bool TForm1::pumpConfigured() const {
    return pumpSettings().PumpCount >= 1;
}

QMdiSubWindow* TForm1::addChildWindow(QWidget* child) {
    return mdiArea->addSubWindow(child);
}

// idle true enables the start actions and disables Pause and Kinetic start; false does the
// reverse. The save, export, copy and print actions follow curveDataPresent whichever way idle
// goes.
void TForm1::enableIdleActions(bool idle) {
    const bool dataPresent = measureState().curveDataPresent;
    aPump->setEnabled(idle && pumpConfigured());
    aOpenFile->setEnabled(idle);
    OpenDlg->setEnabled(idle);
    aPause->setEnabled(!idle);
    aKinStart->setEnabled(!idle);
    aSavefile->setEnabled(dataPresent);
    FileSaveAs->setEnabled(dataPresent);
    aExportCsv->setEnabled(dataPresent);
    aCopy2Clipboard->setEnabled(dataPresent);
    aPrinting->setEnabled(dataPresent);
    aSingleMeas->setEnabled(idle);
    // Nothing starts inside a running measurement: a minimum search or a kinetic run keeps only
    // its own toggle, to be stopped with (and a search gives way to a kinetic run).
    aMinimumSearch->setEnabled(idle || searchRunning_);
    // For example, during a search idle is false and searchRunning_ true, so both Minimum search
    // and Kinetic stay enabled: one to stop the search, the other to queue a kinetic run after it.
    aKinetic->setEnabled(idle || searchRunning_ || kineticRunning_);
    aC1->setEnabled(idle);
    aToEnd->setEnabled(idle);
    aAdjustment->setEnabled(idle);
    // Follows the channel setting only, whether idle or not.
    aSubsidiary->setEnabled(settings().ChannelOn[5]);
    aPrintSetup->setEnabled(true);
    if (idle)
        setStatus(statusbar::IdleReady);
}

// Rewrites panels 1, 2, 4 and 5 from the settings. The style checks are taken from the File tool
// bar's button style, so the bar, not the actions, decides which is checked.
void TForm1::Refr() {
    const Settings& s = settings();
    statusBar_->setPanelText(1, statusbar::RelativeAngles);
    statusBar_->setPanelText(2, QString());
    statusBar_->setPanelText(4, statusbar::peakPanelText(s));
    statusBar_->setPanelRaised(4, statusbar::mathPanelRaised(s));
    statusBar_->setPanelText(5, statusbar::averPanelText(s));
    StdStyleActn->setChecked(atbFile->toolButtonStyle() == Qt::ToolButtonIconOnly);
    XPStyleActn->setChecked(atbFile->toolButtonStyle() != Qt::ToolButtonIconOnly);
    ShadowActn->setChecked(menuShadows_);
}

// A click on the peak-filter or averaging panel flips that setting and records it in
// MathSPR2_mode. For example, a click on Averaging flips slopeAveraging and sets mode 2, so Math
// of SPR2 later flips slopeAveraging again.
void TForm1::statusBarClicked(int x) {
    Settings& s = settings();
    switch (statusbar::clickTargetAt(x)) {
    case statusbar::ClickTarget::PeakFilter:
        s.kineticPeakFilter = !s.kineticPeakFilter;
        MathSPR2_mode = 1;
        break;
    case statusbar::ClickTarget::Averaging:
        s.slopeAveraging = !s.slopeAveraging;
        MathSPR2_mode = 2;
        break;
    case statusbar::ClickTarget::None:
        return;
    }
    Refr();
}

// Adjusts the label to the text, then moves and raises it over the child windows at the top left.
void TForm1::showNotice(const QString& text) {
    pNotes_->setText(text);
    pNotes_->adjustSize();
    pNotes_->move(0, 0);
    pNotes_->raise();
    pNotes_->show();
}

void TForm1::hideNotice() {
    pNotes_->hide();
}

// --- measurement ---------------------------------------------------------------------------------

void TForm1::Single() {
    runScanAction(false);
}

// Unchecking stops only a search that is running; otherwise the uncheck does nothing more.
void TForm1::SingleSearch(bool checked) {
    if (checked)
        runScanAction(true);
    else if (searchRunning_)
        stopMeasurement();
}

// Counts how deeply runs are nested while one runs, so stop and close know whether a loop is still
// on the stack. The catch keeps the count balanced when the run throws.
void TForm1::runMeasurement(const std::function<void()>& run) {
    ++runDepth_;
    try {
        run();
    } catch (...) {
        --runDepth_;
        throw;
    }
    --runDepth_;
    if (runDepth_ == 0 && closePending_)
        // Save and Exit came while the loop ran: it goes on from the event loop, with nothing of
        // the run left on the stack.
        QTimer::singleShot(0, this, [this] {
            // Checked again because a new run or a cancelled close may have come between the
            // scheduling and this call.
            if (closePending_ && runDepth_ == 0)
                continueClose();
        });
}

void TForm1::showLostPoints() {
    statusBar_->setNote(lostPointsNote(measureState().readings));
}

// The lost-points note goes to the status bar and, when non-empty, also to a warning box.
void TForm1::runEnded() {
    showLostPoints();
    const QString note = lostPointsNote(measureState().readings);
    if (!note.isEmpty())
        platform::messageBox(note, platform::OkButton, platform::Icon::Warning);
}

// Runs a single scan or a minimum search through hooks.scan, bracketed by runMeasurement, and
// restores the idle state afterwards.
void TForm1::runScanAction(bool search) {
    MeasureState& m = measureState();
    // No scan starts while a close is waiting or another run is on the stack; the Minimum search
    // toggle is reset to match what is running.
    if (closePending_ || runDepth_ > 0) {
        aMinimumSearch->setChecked(searchRunning_);
        return;
    }
    // The new run starts with fresh lost-point counts and an empty note.
    m.readings = RunReadings{};
    statusBar_->setNote({});
    setActivity({});
    setStatus(search ? statusbar::MinimumSearch : statusbar::Scanning);
    m.MeasMode = ModeScan;
    m.LastMode = ModeScan;
    m.Stopped = false;
    searchRunning_ = search;
    Wav(SoundStart);
    exchange().ErrorCode = 30;
    m.curveDataPresent = true;
    enableIdleActions(false);
    platform::setCursor(platform::Cursor::Busy);

    // Errors derived from std::exception are shown in a box, and the clean-up below still runs.
    try {
        runMeasurement([this, search] {
            if (hooks.scan)
                hooks.scan(search);
        });
    } catch (const std::exception& e) {
        platform::messageBox(mainwindowtext::ScanError + QString::fromLocal8Bit(e.what()),
                             platform::OkButton, platform::Icon::Error);
    }

    platform::setCursor(platform::Cursor::Default);
    // A search only ever ends by a stop; a single scan ends by itself unless stopped.
    setActivity(statusbar::scanEnded(QTime::currentTime(), search || m.Stopped));
    // Cleared before enableIdleActions, so Minimum search stays enabled only because the window is
    // idle again.
    searchRunning_ = false;
    // The newest curve comes from this scan and is in no file yet.
    if (m.CurvePointCount > 0)
        appState().curveUnsaved = true;
    enableIdleActions(true);
    exchange().ErrorCode = 31;
    LaserOff();
    Wav(SoundEnd);
    m.MeasMode = ModeIdle;
    m.Stopped = true;
    // Unchecked in every case, since the search has returned by now.
    aMinimumSearch->setChecked(false);
    runEnded();
    // A kinetic run requested during the search starts from the event loop once this handler has
    // unwound, and only if its toggle is still checked.
    if (kineticAfterSearch_) {
        kineticAfterSearch_ = false;
        // The kinetic run asked for during the search starts now that the search has returned.
        QTimer::singleShot(0, this, [this] {
            if (!closePending_ && runDepth_ == 0 && aKinetic->isChecked())
                startKinetic();
        });
    }
}

// Unchecking asks to stop; if the operator declines, the toggle is checked again because the run
// goes on.
void TForm1::aKineticExecute(bool checked) {
    if (!checked) {
        if (!stopMeasurement())
            aKinetic->setChecked(true); // the run goes on
        return;
    }
    if (searchRunning_) {
        // The search's loop returns first; the kinetic run must not start inside it.
        stopMeasurement();
        kineticAfterSearch_ = true;
        aKinetic->setChecked(true);
        return;
    }
    // Nested or during a close, the request is refused and the toggle reset.
    if (closePending_ || runDepth_ > 0) {
        aKinetic->setChecked(false);
        return;
    }
    startKinetic();
}

void TForm1::startKinetic() {
    // The run takes the place of the kinetics in memory: nothing unsaved goes without a word.
    if (!askBeforeReplacingKinetics()) {
        aKinetic->setChecked(false);
        return;
    }
    aKinetic->setChecked(true);
    aSubsidiary->setChecked(settings().subsidiaryOn);
    measureState().readings = RunReadings{};
    statusBar_->setNote({});
    setActivity({});
    runEndReason_.clear();
    // Keeps Kinetic enabled through enableIdleActions(false) while the run lasts; the catch below
    // clears it when the hook throws.
    kineticRunning_ = true;
    try {
        runMeasurement([this] {
            if (hooks.kinetic)
                hooks.kinetic();
        });
    } catch (...) {
        kineticRunning_ = false;
        throw;
    }
    kineticRunning_ = false;
    // The toggle stays checked if the run returned without being stopped.
    if (measureState().Stopped)
        aKinetic->setChecked(false);
    setActivity(statusbar::runEnded(QTime::currentTime(), runEndReason_));
    runEnded();
}

// Returns false only when the operator declines to stop a running measurement; when nothing runs,
// it just marks the state stopped.
bool TForm1::SBStopClick() {
    if (measurementRunning())
        return stopMeasurement();
    measureState().Stopped = true;
    return true;
}

// A minimum search stops without confirmation; any other run first asks gsQuestion, and a "No"
// leaves everything as it was and returns false.
bool TForm1::stopMeasurement() {
    if (!searchRunning_ && platform::messageBox(gsQuestion, platform::YesNo,
                                                platform::Icon::Question) != platform::Button::Yes)
        return false;

    MeasureState& m = measureState();
    if (hooks.releaseCurveTools)
        hooks.releaseCurveTools();
    m.Paused = false;
    aSubsidiary->setChecked(false);
    setStatus(aStoped->statusTip());
    LaserOff();
    if (hooks.stopAutoSave)
        hooks.stopAutoSave();
    exchange().ErrorCode = 47;
    enableIdleActions(true);
    setStatus(statusbar::IdleReady);
    m.ScanActive = false;
    m.Stopped = true;
    settings().subsidiaryIndependent = false;
    aKinetic->setEnabled(true);
    // The toggles show whether their run goes on.
    aKinetic->setChecked(false);
    aMinimumSearch->setChecked(false);
    return true;
}

// The first press pauses and then waits inside this handler; the second press, handled within that
// wait, clears Paused and restores the saved status and activity. When nothing is running, Paused
// is forced back to false and the press does nothing: from false it flips to true, resets to false
// and equals wasPaused.
void TForm1::SBPauClick() {
    MeasureState& m = measureState();
    const bool wasPaused = m.Paused;
    m.Paused = !m.Paused;
    if (!measurementRunning())
        m.Paused = false;
    if (m.Paused == wasPaused)
        return;
    // A kinetic run marks its pauses; its chart leaves them as gaps.
    recordRunEvent(m.Paused ? RunEventKind::Pause : RunEventKind::Continue);
    if (m.Paused) {
        oldHint = status();
        setStatus(statusbar::Pause);
        activityBeforePause_ = activity();
        setActivity(statusbar::pausedActivity(QTime::currentTime()));
        if (pumpConfigured())
            aPump->setEnabled(true);
        // The measurement loop waits meanwhile; the second press ends this wait.
        platform::pumpUntil([&m] { return !m.Paused; });
    } else {
        setStatus(oldHint);
        setActivity(activityBeforePause_);
        aPump->setEnabled(false);
    }
}

// Restarts the kinetics time only after the operator confirms.
void TForm1::SBStartClick() {
    if (platform::messageBox(gsQuestion, platform::YesNo, platform::Icon::Question) !=
        platform::Button::Yes)
        return;
    if (hooks.kineticRestart)
        hooks.kineticRestart();
}

void TForm1::aLaserOnExecute(bool checked) {
    if (checked)
        LaserOn();
    else
        LaserOff();
}

// The subsidiary channel runs on its own only when turned on while idle; applyAlignment(1) then
// rearranges the child windows.
void TForm1::aSubsidiaryExecute(bool checked) {
    Settings& s = settings();
    s.subsidiaryOn = checked;
    s.subsidiaryIndependent = checked && measureState().MeasMode == ModeIdle;
    if (hooks.subsidiaryWindow)
        hooks.subsidiaryWindow(checked);
    applyAlignment(1);
}

// Checking enters fitting mode; unchecking returns to idle, whatever mode was set before.
void TForm1::Fitting2Execute(bool checked) {
    measureState().MeasMode = checked ? ModeFitting : ModeIdle;
    if (hooks.fitting)
        hooks.fitting(checked);
}

// Flips whichever setting the last status-bar click chose; with MathSPR2_mode at any other value
// it only refreshes.
void TForm1::aMathSPR2Execute() {
    Settings& s = settings();
    if (MathSPR2_mode == 1)
        s.kineticPeakFilter = !s.kineticPeakFilter;
    else if (MathSPR2_mode == 2)
        s.slopeAveraging = !s.slopeAveraging;
    Refr();
}

// Toggles CellStab[0] and sends its set temperature, or 0 when off, to temperature channel 1;
// mmStab2Click pairs CellStab[1] with channel 0.
void TForm1::mmStab1Click() {
    MonitorState& mon = monitorState();
    mon.CellStab[0] = !mon.CellStab[0];
    SetTemperature(1, mon.CellStab[0] ? mon.CellSetTemp[0] : 0.0);
}

void TForm1::mmStab2Click() {
    MonitorState& mon = monitorState();
    mon.CellStab[1] = !mon.CellStab[1];
    SetTemperature(0, mon.CellStab[1] ? mon.CellSetTemp[1] : 0.0);
}

void TForm1::startOperatingClock() {
    runClock_.start();
    Timer1.start();
}

// Shows the elapsed time in the timer window when that is open, otherwise through the kinetic
// timer label hook, and stops the tick once the measurement is stopped.
void TForm1::Timer1Timer() {
    const QString time = formatOperatingTime(runClock_.isValid() ? runClock_.elapsed() : 0);
    AuxiliaryState& aux = auxiliaryState();
    if (aux.TimerWindowOn && aux.Tim)
        aux.Tim->showTime(time);
    else if (hooks.kineticsTimerLabel)
        hooks.kineticsTimerLabel(time);
    if (measureState().Stopped)
        Timer1.stop();
}

// Skipped while a measurement is running.
void TForm1::TimerMonitorTimer() {
    if (hooks.monitorRefresh && !measurementRunning())
        hooks.monitorRefresh();
}

// --- tools ---------------------------------------------------------------------------------------

void TForm1::aMonitorExecute(bool checked) {
    if (hooks.monitorWindow)
        hooks.monitorWindow(checked);
    if (checked)
        TimerMonitor.start();
    else
        TimerMonitor.stop();
}

void TForm1::SBPumpClick(bool checked) {
    if (hooks.pumpWindow)
        hooks.pumpWindow(checked);
}

// Does nothing on an instrument without purge.
void TForm1::aPurgeExecute(bool checked) {
    if (!settings().purgeAvailable)
        return;
    if (hooks.purgeWindow)
        hooks.purgeWindow(checked);
}

void TForm1::aSetDeviceExecute() {
    showPortDialog();
}

void TForm1::ToolsClick() {
    if (hooks.optionsDialog)
        hooks.optionsDialog();
    Refr();
}

// Syringe sets two pumps of type 1, peristaltic one pump of type 4, then recomputes the derived
// pump values. Both toggles are set here by hand because they are in no action group.
void TForm1::setPumpKind(bool syringe) {
    PumpSettings& pump = pumpSettings();
    pump.PumpCount = syringe ? 2 : 1;
    pump.PumpType = syringe ? 1 : 4;
    derivePumpValues(pump);
    aSyringePump->setChecked(syringe);
    aPeristalticPump->setChecked(!syringe);
}

// Switches the laser with the toggle before the hook runs.
void TForm1::aReperAdjustmentExecute(bool checked) {
    if (checked)
        LaserOn();
    else
        LaserOff();
    if (hooks.reperAdjustment)
        hooks.reperAdjustment(checked);
}

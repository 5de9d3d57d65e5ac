#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class QAction;
class QCloseEvent;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QPlainTextEdit;
class QPrinter;
class QProgressBar;
class QToolBar;
class QUrl;
class PanelStatusBar;
class TFinalForm;
namespace platform {
class Chart;
}

struct MainWindowOptions {
    // The program's folder with a trailing separator (help files, icons, "Custom9.usr",
    // "Device9dat.dat"); empty: the folder of the program file.
    QString programPath;
    // The serial device to open for the configured port number; empty function: the port list.
    std::function<QString(int comPortNumber)> portDevice;
    // The port dialog, modal, over `parent`: at start when no port is set up, and from the
    // device set-up action. Empty: nothing is shown.
    std::function<void(QWidget* parent)> choosePort;
};

// The multiple-document main window: menus and tool bars with every action, the status bar, the
// operating-time and monitor timers, and the start-up and shutdown steps of the window.
//
// Windows that come with later work connect through `hooks`: each member is called by the action
// or event named beside it, after the main window has done its own part. An empty hook does
// nothing, so each action is present, enabled by the idle rules and harmless before its window
// exists. The main block connects them through ApplicationOptions::connectWindows.
//
// Source files: main_window.cpp (creation, measurement and tool actions), main_actions_ui.cpp
// (the action table, menus and tool bars), main_windows_ui.cpp (file, window and help actions,
// keys), main_shutdown_ui.cpp (Save and Exit and the close handler).
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(MainWindowOptions options = {}, QWidget* parent = nullptr);
    ~TForm1() override;

    struct Hooks {
        // Measurement ----------------------------------------------------------------------
        // The acquisition of aSingleMeas (search false) and aMinimumSearch (search true). The
        // action has set MeasMode and LastMode 1, cleared Stopped, played the start sound, set
        // ErrorCode 30 and disabled the idle actions; after the hook it runs the end steps.
        std::function<void(bool search)> scan;
        // aKinetic checked: the kinetic measurement with its own start and end steps. A running
        // minimum search has been stopped and aSubsidiary checked by the subsidiary setting.
        std::function<void()> kinetic;
        // aKinStart, after the operator confirmed: restart auto-save and the kinetics time base.
        std::function<void()> kineticRestart;
        // aClearSPR1: delete the newest curve of the curve window.
        std::function<void()> clearCurve;
        // aSubsidiary: the settings are updated; create, show or close the subsidiary window.
        std::function<void(bool on)> subsidiaryWindow;
        // aAmplific: show or hide the amplification tool.
        std::function<void()> amplificationTool;
        // aAdjustment: start or end the adjustment mode.
        std::function<void()> adjustment;
        // aMonitor: show (true) or hide the monitor window; TimerMonitor is started or stopped
        // by the main window. Also called with false by Save and Exit when the monitor is on.
        std::function<void(bool show)> monitorWindow;
        // TimerMonitor tick while no measurement runs: refresh the monitor.
        std::function<void()> monitorRefresh;
        // aPump: open (true) or close the pump window of the configured pump type.
        std::function<void(bool open)> pumpWindow;
        // aPurge (only when "purge set"): show the purge window, or stop the purge and hide it.
        std::function<void(bool show)> purgeWindow;
        // aAssotiation: minimise the chart windows and open or focus the wizard.
        std::function<void()> associationWizard;
        // aOptions: the options dialog, modal; the status bar is refreshed afterwards.
        std::function<void()> optionsDialog;
        // Stop procedure: stop the options dialog's auto-save timer.
        std::function<void()> stopAutoSave;
        // Kinetic start and aKinStart: (re)start the auto-save timer when auto-save is on.
        std::function<void()> startAutoSave;
        // Stop procedure: release the curve window's marker input, hide its point label and
        // clear its position text.
        std::function<void()> releaseCurveTools;
        // Operating-time clock tick while TimerWindowOn is clear: the kinetics window's label.
        std::function<void(const QString& time)> kineticsTimerLabel;

        // Files ----------------------------------------------------------------------------
        // The data-file reader: aOpenFile after the dialog, and the file named at start.
        std::function<bool(const QString& fileName)> readDataFile;
        // aOpenFile while the view window is open and active: add a file to it; true when it
        // took the action over.
        std::function<bool()> addFileToView;
        // aSavefile and FileSaveAs: save the active chart window.
        std::function<void()> saveFile;
        // Save and Exit, "Save SPR2 ?" answered Yes: save the kinetics window "SPR 2".
        std::function<void()> saveKinetics;
        // Save and Exit, "Save Notes ?" answered Yes: write the notes to a file the operator
        // chooses; false when nothing was written (the program then stays).
        std::function<bool()> saveNotes;
        // aExportCsv: the active curve, otherwise the kinetics, as comma-separated values.
        std::function<void()> exportCsv;
        // aCopy2Clipboard and aPrinting: the active chart window's chart, copied as a picture or
        // printed on printer() (the status text is the hook's).
        std::function<void()> copyToClipboard;
        std::function<void()> print;
        // aViewing: open the view window when not open.
        std::function<void()> viewWindow;

        // Windows and display --------------------------------------------------------------
        // aTemper: show (true) or hide the temperature window.
        std::function<void(bool show)> temperatureWindow;
        // aMarkerSPR1/aMarkerSPR2/aMarkerSub: the settings are updated; apply the point marks.
        std::function<void()> markersChanged;
        // SPR2 tools: 0 Coordinates, 1 Distance, 2 Delta Y - line, 3 Delta Y - region,
        // 4 Gradient. Subsidiary tools: 0 Coordinate, 1 Distance, 2 Gradient.
        std::function<void(int tool)> kineticsTool;
        std::function<void(int tool)> subsidiaryTool;
        // Fitting2 (disabled until the curve window enables it): MeasMode is already 8 or 0.
        std::function<void(bool on)> fitting;
        // "Normalized" arrangement and main-window resize: the child windows' own layouts.
        std::function<void()> layoutChildren;

        // Calibration ----------------------------------------------------------------------
        // aReperAdjustment: the laser is already switched; open or free the calibration tool.
        std::function<void(bool on)> reperAdjustment;
        std::function<void()> setPrism;        // aSetPrism
        std::function<void()> calibrationScan; // aC1
        std::function<void()> toEnd;           // aToEnd

        // Shutdown -------------------------------------------------------------------------
        // Save and Exit, and closing the main window otherwise: unsaved results of the tool
        // windows are asked about; false when the operator cancels the closing.
        std::function<bool()> saveResults;
        // Close handler: open pump and rotary pump windows save their position and close.
        std::function<void()> closeToolWindows;
    };
    Hooks hooks;

    // Actions ----------------------------------------------------------------------------------
    QAction* aSingleMeas = nullptr;
    QAction* aMinimumSearch = nullptr;
    QAction* aKinetic = nullptr;
    QAction* aStoped = nullptr;
    QAction* aPause = nullptr;
    QAction* aKinStart = nullptr;
    QAction* aClearSPR1 = nullptr;
    QAction* aLaserOn = nullptr;
    QAction* aSubsidiary = nullptr;
    QAction* aAmplific = nullptr;
    QAction* aAdjustment = nullptr;
    QAction* aMonitor = nullptr;
    QAction* aPump = nullptr;
    QAction* aPurge = nullptr;
    QAction* aAssotiation = nullptr;
    QAction* aSetDevice = nullptr;
    QAction* aOptions = nullptr;
    QAction* aSyringePump = nullptr;
    QAction* aPeristalticPump = nullptr;
    QAction* aOpenFile = nullptr;
    QAction* aSavefile = nullptr;
    QAction* aCopy2Clipboard = nullptr;
    QAction* aPrinting = nullptr;
    QAction* aPrintSetup = nullptr;
    QAction* aClose = nullptr;
    QAction* aViewing = nullptr;
    QAction* aNotes1 = nullptr;
    QAction* aTemper = nullptr;
    QAction* aNone = nullptr;
    QAction* aNormalWin = nullptr;
    QAction* aTileHWin = nullptr;
    QAction* aTileVWin = nullptr;
    QAction* aCascadeWin = nullptr;
    QAction* aArrangeWin = nullptr;
    QAction* aMarkerSPR1 = nullptr;
    QAction* aMarkerSPR2 = nullptr;
    QAction* aMarkerSub = nullptr;
    QAction* aMathSPR2 = nullptr;
    QAction* aSPR2Coordinate = nullptr;
    QAction* aSPR2DeltaPoint = nullptr;
    QAction* aSPR2DeltaLine = nullptr;
    QAction* aSPR2DeltaRegion = nullptr;
    QAction* aSPR2Gradient = nullptr;
    QAction* aSubCoordinate = nullptr;
    QAction* aSubDeltaPoint = nullptr;
    QAction* aSubGradient = nullptr;
    QAction* Fitting2 = nullptr;
    QAction* aReperAdjustment = nullptr;
    QAction* aSetPrism = nullptr;
    QAction* aC1 = nullptr;
    QAction* aToEnd = nullptr;
    QAction* aHelp = nullptr;
    QAction* aHelpHard = nullptr;
    QAction* aAbout = nullptr;
    QAction* StdStyleActn = nullptr;
    QAction* XPStyleActn = nullptr;
    QAction* ShadowActn = nullptr;
    QAction* CustomizeActionBars1 = nullptr;
    QAction* OpenDlg = nullptr;
    QAction* FileSaveAs = nullptr;
    QAction* aExportCsv = nullptr;

    // Components -------------------------------------------------------------------------------
    QToolBar* atbFile = nullptr;
    QToolBar* atbAdjustment = nullptr;
    QMdiArea* mdiArea = nullptr;
    QWidget* PanelChart = nullptr; // adjustment mode's chart panel, hidden
    QProgressBar* ProgressBar1 = nullptr;
    QMenu* PopMenuAdjust = nullptr; // the panel's context menu: "Legend" and the stop action
    // The panel's chart, made on first use (bottom axis 0..3700, legend by "legend2").
    platform::Chart* chart();
    QPlainTextEdit* Memo1 = nullptr; // diagnostic memo of debug mode
    QTimer Timer1;                   // operating-time clock, 1 s
    QTimer TimerMonitor;             // monitor refresh while idle, 5000 ms

    // Fields -----------------------------------------------------------------------------------
    QString SoftHelp;
    QString DeviceHelp;
    QString gsQuestion;
    QString oldHint;
    int MathSPR2_mode = 0;   // 1 peak filter, 2 averaging: what aMathSPR2 toggles
    bool lbChange = false;   // a Save and Exit has completed
    int saveFilterIndex = 1; // the save dialog's filter index, kept between saves
    QStringList fileHistory; // names chosen in the open dialog

    PanelStatusBar* SBar1() const { return statusBar_; }
    QString status() const;
    void setStatus(const QString& text); // panel 0
    // Right of the panels: what runs at length, or how the last measurement ended.
    QString activity() const;
    void setActivity(const QString& text);
    // Why the kinetic run in progress ended ("Operating time reached"), told by its display
    // before the run returns; shown with the run's end.
    void setRunEndReason(const QString& reason);
    // Before something replaces the kinetics in memory (a new run, a series, a kinetics file
    // opened): "Save SPR2 ?" when they are not saved. False when nothing is to replace them
    // (Cancel, or the save did not happen).
    bool askBeforeReplacingKinetics();
    // Before the notes window is given other notes (a file's): "Save Notes ?" when it holds
    // text that is in no file. False when the operator cancelled.
    bool askBeforeReplacingNotes();

    QMdiSubWindow* addChildWindow(QWidget* child);

    // A hidden action has no menu entry, but stays enabled by its rules, so that its shortcut
    // still reaches it (an action made invisible would also be disabled).
    void showAction(QAction* action, bool shown);
    bool isActionShown(QAction* action) const;

    // The one enabling procedure of the idle actions, run at every measurement start and end.
    void enableIdleActions(bool idle);
    // Panels 1, 4 and 5 and the style actions from the settings (Refr).
    void Refr();
    // The stop procedure; false when the operator did not confirm.
    bool stopMeasurement();
    // aStoped: the stop procedure while a measurement runs, else only Stopped := true.
    bool SBStopClick();
    void SBPauClick();
    void CloseClick();
    // Window arrangement code: 0 none, 1 normalised, 2 tile horizontally, 3 tile vertically,
    // 4 cascade. setAlignment stores the code and marks its action; applyAlignment only
    // arranges.
    void setAlignment(int code);
    void applyAlignment(int code);
    // The operating-time clock, started by the kinetic measurement; stops itself when Stopped.
    void startOperatingClock();
    // A data file named on the command line.
    void openStartFile();
    // Stabilisation commands of the monitor: switch the cell's (sensor 1, CellStab[0]) or the
    // second sensor's (sensor 0, CellStab[1]) stabilisation on at its set point, or off.
    void mmStab1Click();
    void mmStab2Click();
    // The notice panel ("Battery alarm").
    void showNotice(const QString& text);
    void hideNotice();
    QLabel* noticePanel() const { return pNotes_; }

    bool isClosing() const { return closing_; }
    // Save and Exit (or the close button) has stopped a measurement whose loop is still on its
    // way out: the close goes on when it has returned. Waits inside a run end on this.
    bool closePending() const { return closePending_; }
    // A measurement loop of an action (scan, kinetics, adjustment, calibration) is running.
    bool measurementLoopRunning() const { return runDepth_ > 0; }
    // The note of the last run that lost points ("n points of m lost"), beside the panels.
    void showLostPoints();
    QString programPath() const;

    // The printer that "Print Setup" chooses (a PDF file among the choices) and "Print" prints
    // on; the system's default printer until the operator chooses another.
    QPrinter* printer();

signals:
    // The close handler has run and the window is closed: the main block's loop ends.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Construction (main_actions_ui.cpp holds the action table, menus and tool bars).
    void createActions();
    void createToolBars();
    void createCentralArea();
    void FormCreate();
    void connectLink();
    void loadToolBarLayout();
    QString layoutFile(bool forWriting) const;
    void saveToolBarLayout();
    void loadIcon();
    void showPortDialog();
    void showFrame(const QByteArray& frame);

    // Close handler.
    void FormCloseQuery();
    // Save and Exit from step 4 on, once no measurement loop is running any more; false when the
    // operator chose to stay.
    void continueClose();
    // "Save SPR2 ?" when kinetics are unsaved; false when the program is to go on (Cancel, or Yes
    // and the kinetics were not saved after all).
    bool askToSaveKinetics();
    // Runs a measurement action's loop; the close waits for the last one to return.
    void runMeasurement(const std::function<void()>& run);
    void startKinetic();
    // After a run: its note when points were lost.
    void runEnded();
    // Save and Exit: "Save Notes ?" when the notes hold unsaved text; false to stay.
    bool askToSaveNotes();

    // Action handlers, by action.
    void Single();
    void SingleSearch(bool checked);
    void runScanAction(bool search);
    void aKineticExecute(bool checked);
    void SBStartClick();
    void aLaserOnExecute(bool checked);
    void aSubsidiaryExecute(bool checked);
    void aMonitorExecute(bool checked);
    void SBPumpClick(bool checked);
    void aPurgeExecute(bool checked);
    void aSetDeviceExecute();
    void ToolsClick();
    void setPumpKind(bool syringe);
    void OpenF();
    void Viewing1Click();
    void aNotesExecute(bool checked);
    void aTemperExecute(bool checked);
    void aArrangeWinExecute();
    void markersExecute();
    void aMathSPR2Execute();
    void Fitting2Execute(bool checked);
    void aReperAdjustmentExecute(bool checked);
    // Help: the manual. Hardware: the device's own help file when it is there, else the
    // manual's hardware chapter.
    void openHelp();
    void openHardwareHelp();
    void openManual(const QString& chapter);
    void openHelpDocument(const QUrl& url, const QString& path);
    void About1Click();
    void setToolBarStyle(bool standard);
    void customizeActionBars();
    void aPrintSetupExecute();
    void statusBarClicked(int x);
    void Timer1Timer();
    void TimerMonitorTimer();
    void markAlignment(int code);
    void tile(Qt::Orientation orientation);

    bool measurementRunning() const;
    bool pumpConfigured() const;

    MainWindowOptions options_;
    PanelStatusBar* statusBar_ = nullptr;
    QLabel* pNotes_ = nullptr;
    QMap<QString, QMenu*> menus_; // by category
    platform::Chart* chart_ = nullptr;
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<TFinalForm> finalForm_;
    QElapsedTimer runClock_;
    bool searchRunning_ = false;
    bool kineticRunning_ = false;
    bool kineticAfterSearch_ = false; // aKinetic during a minimum search: starts after it
    int runDepth_ = 0;
    bool closePending_ = false;
    QString runEndReason_;
    QString activityBeforePause_;
    bool finalClose_ = false; // the questions are answered: the close handler runs
    bool inCloseEvent_ = false;
    bool closing_ = false;
    bool closed_ = false;
    bool menuShadows_ = true;
};

#pragma once

#include "analysis/global_fit.h"
#include "analysis/rate_constants.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <memory>

class QAction;
class QButtonGroup;
class QCheckBox;
class QResizeEvent;
class QCloseEvent;
class QGroupBox;
class QLabel;
class QMdiSubWindow;
class QMenu;
class QScrollArea;
class QSpinBox;
class QStatusBar;
class QToolBar;
class TForm1;
class TResultF;
namespace platform {
class Chart;
struct ChartMouseEvent;
} // namespace platform

// The kinetics block of the wizard: allocated when a wizard is created and none exists, released
// by its Close.
analysis::AssData* AssData();

// The association and dissociation wizard "Assotiation & Dissotiation Factors": it collects two
// to eight association kinetics at different concentrations as kinetic runs end or data files
// are opened, finds an interval in each (automatically or with the mouse), and computes K_s of
// each kinetics and from them K_ass and K_diss; the report goes to the results window.
//
// Waits run in the event loop until CycleDone is raised, so every action of the program stays
// usable meanwhile. Only the newest wait is live: a wait that a later Add or point assignment
// superseded, or that Close ended, returns as interrupted.
class TAssotiation : public QWidget {
    Q_OBJECT
public:
    TAssotiation(TForm1& form, TResultF& results, QWidget* parent = nullptr);
    ~TAssotiation() override;

    // A maximised child window of the main window, initialised.
    static TAssotiation* create(TForm1& form, TResultF& results);

    // Step codes of the history (a loading step's code is its own index, 0..7).
    static constexpr quint8 StepPoints = 8;     // point assignment
    static constexpr quint8 StepRates = 10;     // K_s computed, waiting for Futher
    static constexpr quint8 StepConstants = 11; // K_ass and K_diss computed
    static constexpr quint8 NoSlot = 255;
    static constexpr int HistorySize = 11;
    // Methods of rgChoice.
    enum Method { Auto = 0, Manually = 1, AutoManually = 2 };
    // Chart series.
    static constexpr int StartSeries = 8; // "Start"
    static constexpr int EndSeries = 9;   // "End"
    static constexpr int FitSeries = 10;  // fitted curves, one per kinetics
    static constexpr int ResidualSeries = FitSeries + analysis::SlotCount; // on the right axis

    // Handlers and steps, named after the control and the event.
    void FormCreate();
    void aAddExecute();
    void aFutherExecute();
    void aBackExecute();
    void aCancelExecute();
    void CloseBtnClick();
    void aSaveExecute();
    void cbChannel1Click();
    void seNumberOfAverChange();
    void ChartMouseMove(const platform::ChartMouseEvent& event);
    void ChartMouseUp(const platform::ChartMouseEvent& event);
    // After the constants: the 1:1 binding model fitted to all intervals at once (shared or
    // per-kinetics Rmax by cbSharedRmax); the result goes below the report and the fitted curves
    // and residuals onto the chart.
    void aGlobalFitExecute();

    // The main window is closing: every pending wait ends as interrupted.
    void endWaits();
    // The program is about to close: "Save Result?" for a result not yet asked about (Yes saves
    // it); false when the operator cancels the closing.
    bool askToSaveResult();
    bool waiting() const { return waitDepth_ > 0; }
    QMdiSubWindow* frame() const;

    // The report (lines separated by carriage returns) and the status bar's hint.
    QString report() const;
    QString status() const;
    // The method item of rgChoice, -1 when none is selected.
    int method() const;
    void setMethod(int index);
    // The current step's code, -1 with an empty history.
    int currentStep() const;

    // Fields.
    qint8 NumberOfPoint = -1;
    std::array<double, analysis::SlotCount> Conc{};
    std::array<int, analysis::SlotCount> num_ass{};
    std::array<int, analysis::SlotCount> pointStart{};
    std::array<int, analysis::SlotCount> pointEnd{};
    std::array<double, analysis::SlotCount> K_s{};
    double K_ass = 0;
    double K_diss = 0;
    qint8 AssStep = -1;
    std::array<quint8, HistorySize> mode_step1{};
    std::array<quint8, HistorySize> mode_step2{};
    std::array<quint8, HistorySize> mode_step3{};
    std::array<int, analysis::SlotCount> Series_Pointer{};
    bool e_ass = false;
    bool setMarker = false;
    bool startSet = false;
    bool setSlopeMarker = false;
    bool gbsave = false;
    bool caf = false;
    bool CreateSet = false;
    double MarkerTime = 0;
    analysis::GlobalFitResult globalFitResult; // of the last "Global fit"

    // Components.
    QLabel* Image = nullptr;
    QScrollArea* ScrollBox = nullptr;
    QLabel* stNumberofConc = nullptr;
    QCheckBox* cbChannel1 = nullptr;
    QCheckBox* cbChannel2 = nullptr;
    QLabel* lC1 = nullptr;
    QLabel* lC2 = nullptr;
    QSpinBox* eC1 = nullptr;
    QSpinBox* eC2 = nullptr;
    QGroupBox* rgChoice = nullptr;
    QSpinBox* seNumberOfAver = nullptr;
    QLabel* lAverage = nullptr;
    platform::Chart* Chart = nullptr;
    QToolBar* ToolBar = nullptr;
    QMenu* PopupMenu = nullptr;
    QStatusBar* SBar = nullptr;
    QAction* aBack = nullptr;
    QAction* aAdd = nullptr;
    QAction* aFuther = nullptr;
    QAction* aCancel = nullptr;
    QAction* aSave = nullptr;
    QAction* aClose = nullptr;
    QAction* aGlobalFit = nullptr;
    QCheckBox* cbSharedRmax = nullptr;

signals:
    // The window is being released: the main window drops its reference.
    void released();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class WizardFrame;
    void FormClose(QCloseEvent* event);
    bool WaitStep(const QString& picture, const QString& hint);
    void LoadKinetics(bool channel1, bool channel2);
    void SetPoints();
    void runCalcPointSet();
    void runCalcConstants();
    void appendStep(quint8 code);
    void drawMarkers(int q);
    void placeMarker(int series, double x, double y0, double y1);
    void showPicture(const QString& fileName);
    void placeScrollBox();
    void placeResults();
    void keepResultsBottom(const QResizeEvent& resize);
    void fitResultsColumn();
    void updateChannelControls();
    void enableAddAfterWait();
    void release(QCloseEvent* event);
    void setStatus(const QString& text);
    bool askEqualConcentrations();

    TForm1& form_;
    QPointer<TResultF> results_;
    QButtonGroup* methodGroup_ = nullptr;
    QWidget* leftPanel_ = nullptr;
    QScrollArea* resultsColumn_ = nullptr; // holds the results window beside the chart
    QWidget* resultsParent_ = nullptr;     // whose it is while no wizard shows it
    Qt::WindowFlags resultsFlags_;
    int pictureHeight_ = 0; // the tallest step picture shown: the room kept for the pictures
    QLabel* statusText_ = nullptr;
    int waitDepth_ = 0;
    int session_ = 0; // bumped by every step that supersedes the pending waits
    bool closing_ = false;
    bool releasePending_ = false;
};

/*
 * The binding wizard window: the operator adds kinetics one Add at a time, then Futher walks
 * through point assignment, rate constants and the association and dissociation constants, and
 * Global fit fits whole cycles. Each Add or Futher step is recorded in the history arrays
 * mode_step1..3 at AssStep, and Back undoes the last one. Steps that wait for the operator or a
 * measurement run WaitStep, which keeps events flowing until CycleDone is set, the window closes
 * or session_ changes. The kinetics live in the file-level assBlock, reachable through AssData().
 * The results window is borrowed into a column beside the chart and handed back in the destructor.
 */
#include "analysis/association_window.h"

#include "analysis/global_fit.h"
#include "analysis/result_window.h"
#include "analysis/step_pictures_ui.h"
#include "files/file_windows_ui.h"
#include "files/recorded_injection.h"
#include "platform/chart_widget.h"
#include "platform/cursor.h"
#include "platform/event_pump.h"
#include "platform/messages.h"
#include "shell/main_window.h"
#include "state/app_state.h"
#include "state/kinetics_state.h"
#include "state/measure_state.h"
#include "state/settings.h"
#include "state/sounds.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

namespace text {
// Captions, status lines and message box texts of the wizard, used as they stand; a '\r' in them
// marks a line break.
const QString Caption = QStringLiteral("Assotiation & Dissotiation Factors");
const QString AverageLabel = QStringLiteral("Average\rreadings");
const QString AverageHint = QStringLiteral("Number of points for average");
const QString StartHint = QStringLiteral("Choice starting parameters and click \"Add\" button");
const QString WaitCycle = QStringLiteral("Starting Cycle #");
const QString AddNext = QStringLiteral("For Add next kinetics click \"Add\" button.");
const QString AddOrFuther = QStringLiteral(
    "For Add next kinetics click \"Add\" button. For Prepare to Calculate click \"Futher\"");
const QString MaxKinetics = QStringLiteral("Max. number of kinetics must be not more than 8");
const QString BothOff = QStringLiteral("Both channels is Off");
const QString ZeroConc = QStringLiteral("Concentration must be not \"0,00\"");
const QString Insufficient = QStringLiteral("Insufficient data");
const QString EqualBegin = QStringLiteral("Concentracion # ");
const QString EqualMiddle = QStringLiteral(" is equivalent to Concentration # ");
const QString EqualEnd = QStringLiteral("\rIt is correctly?");
const QString LoadedBegin = QStringLiteral("  Concentration #");
const QString LoadedMiddle = QStringLiteral("  loaded from file ");
const QString StartMarker = QStringLiteral("Assign of Start point for concentration# ");
const QString EndMarker = QStringLiteral("Assign of End point for concentration# ");
const QString RatesDone =
    QStringLiteral("Points set is calculate. For Calculate of K_ass and K_diss click \"Futher\"");
const QString ConstantsDone = QStringLiteral("K_ass and K_diss is obtained");
const QString OkQuestion = QStringLiteral("          Ok?          ");
const QString Reload = QStringLiteral("For Reload kinetics#");
const QString ClickAdd = QStringLiteral(" click \"Add\" button");
const QString PrepareAgain = QStringLiteral("For Prepare to Calculate");
const QString CalculateAgain = QStringLiteral("For Calculate K_ass and K_diss");
const QString ClickFuther = QStringLiteral(" click \"Futher\" button");
const QString SaveQuestion = QStringLiteral("Save Result?");
// Step pictures, loaded by showPicture from the program's folder.
const QString Step0 = QStringLiteral("Step0.bmp");
const QString Step1 = QStringLiteral("Step1.bmp");
const QString Step2 = QStringLiteral("Step2.bmp");
const QString Step5 = QStringLiteral("Step5.bmp");
const QString Step6 = QStringLiteral("Step6.bmp");
const QString Step7 = QStringLiteral("Step7.bmp");
} // namespace text

// The kinetics slots of the wizard, shared with other code through AssData(). FormCreate creates
// them if they are missing, and CloseBtnClick resets them, so AssData() returns null after a Close
// until the next FormCreate.
std::unique_ptr<analysis::AssData> assBlock;

// Eight colours that read on the white chart and differ from each other (no yellow, no white).
const QColor SeriesColors[analysis::SlotCount] = {
    QColor(255, 0, 0), QColor(0, 128, 0),     QColor(210, 120, 0), QColor(0, 0, 255),
    QColor(0, 0, 0),   QColor(128, 128, 128), QColor(255, 0, 255), QColor(0, 128, 128)};
// Only the first colour of the Start and End lines: drawMarkers recolours both to the series
// colour of the slot whose interval they mark.
const QColor MarkerColor(0, 0, 128);

// The labels break lines at line feeds; the texts keep the carriage returns they are given.
QString shown(QString text) {
    // shown takes its argument by value, so the caller's string keeps its carriage returns.
    return text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

} // namespace

// Null before the first FormCreate and after a Close, so callers must test it.
analysis::AssData* AssData() {
    return assBlock.get();
}

// The wizard's frame in the main window: closing it runs the wizard's FormClose.
class WizardFrame : public QMdiSubWindow {
public:
    // The wizard is held through a QPointer: if it is deleted before its frame, the pointer reads
    // null and the frame closes the default way.
    explicit WizardFrame(TAssotiation* wizard) : wizard_(wizard) {}

protected:
    // FormClose decides whether the close is accepted or ignored (the frame then minimised), or
    // deferred while a wait is running.
    void closeEvent(QCloseEvent* event) override {
        if (wizard_)
            wizard_->FormClose(event);
        else
            QMdiSubWindow::closeEvent(event);
    }

private:
    QPointer<TAssotiation> wizard_;
};

// Builds the actions, the toolbar and popup menu, the left panel with the parameters, the chart
// series, the status bar and the results column. The results window is taken from its parent here,
// and its parent and flags are kept for the destructor.
TAssotiation::TAssotiation(TForm1& form, TResultF& results, QWidget* parent)
    : QWidget(parent), form_(form), results_(&results) {
    setWindowTitle(text::Caption);

    // A hint that is empty falls back to the caption as tooltip.
    auto action = [this](const QString& caption, const QString& hint, auto handler) {
        auto* a = new QAction(caption, this);
        a->setToolTip(hint.isEmpty() ? caption : hint);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    aBack = action(QStringLiteral("Back"), QStringLiteral("Reload previous concentration"),
                   &TAssotiation::aBackExecute);
    aAdd = action(QStringLiteral("Add"), QStringLiteral("Add new concentration"),
                  &TAssotiation::aAddExecute);
    aFuther = action(QStringLiteral("Futher"), QStringLiteral("Next step of calculation"),
                     &TAssotiation::aFutherExecute);
    aCancel = action(QStringLiteral("Cancel"), {}, &TAssotiation::aCancelExecute);
    aSave = action(QStringLiteral("Save Result"), {}, &TAssotiation::aSaveExecute);
    aClose = action(QStringLiteral("Close"), QStringLiteral("Exit"), &TAssotiation::CloseBtnClick);
    aGlobalFit = action(QStringLiteral("Global fit"),
                        QStringLiteral("Fit the 1:1 binding model to all kinetics at once"),
                        &TAssotiation::aGlobalFitExecute);

    ToolBar = new QToolBar(this);
    PopupMenu = new QMenu(this);
    // The toolbar and the popup menu hold the same QAction objects, so enabling or disabling one
    // action changes both places.
    for (QAction* a : {aBack, aAdd, aFuther, aGlobalFit, aCancel, aSave, aClose}) {
        ToolBar->addAction(a);
        PopupMenu->addAction(a);
    }

    // Left panel: the step picture, and under it the scroll box with the parameters.
    leftPanel_ = new QWidget(this);
    // The width is fixed because placeScrollBox lays the picture and scroll box out by hand from
    // the panel's width; the event filter redoes that layout on every resize.
    leftPanel_->setFixedWidth(214);
    leftPanel_->installEventFilter(this);
    // The results window grows with its report: it keeps its bottom where it was placed.
    results.installEventFilter(this);
    // The picture label and the scroll box are placed by placeScrollBox through setGeometry, not
    // by a layout.
    Image = new QLabel(leftPanel_);
    Image->setAlignment(Qt::AlignCenter);
    ScrollBox = new QScrollArea(leftPanel_);
    ScrollBox->setWidgetResizable(true);
    auto* box = new QWidget;
    auto* boxLayout = new QVBoxLayout(box);

    auto* countRow = new QHBoxLayout;
    countRow->addWidget(new QLabel(QStringLiteral("Number of Conc."), box));
    stNumberofConc = new QLabel(QStringLiteral("0"), box);
    stNumberofConc->setFrameShape(QFrame::Panel);
    stNumberofConc->setFrameShadow(QFrame::Sunken);
    countRow->addWidget(stNumberofConc);
    boxLayout->addLayout(countRow);

    auto* channels = new QGroupBox(QStringLiteral("Channel On"), box);
    auto* channelsLayout = new QVBoxLayout(channels);
    cbChannel1 = new QCheckBox(QStringLiteral("Channel 1"), channels);
    cbChannel2 = new QCheckBox(QStringLiteral("Channel 2"), channels);
    channelsLayout->addWidget(cbChannel1);
    channelsLayout->addWidget(cbChannel2);
    boxLayout->addWidget(channels);
    connect(cbChannel1, &QCheckBox::toggled, this, &TAssotiation::cbChannel1Click);
    // Both boxes go to one handler, which reads both states each time.
    connect(cbChannel2, &QCheckBox::toggled, this, &TAssotiation::cbChannel1Click);

    // The spin boxes hold the concentration times 100: LoadKinetics divides by 100.0, so the start
    // value 100 gives 1.00 and 250 gives 2.5. A value of 0 is refused by Add.
    auto* concentration = new QGroupBox(QStringLiteral("Concentration x100"), box);
    auto* concLayout = new QGridLayout(concentration);
    lC1 = new QLabel(QStringLiteral("Chan.1"), concentration);
    lC2 = new QLabel(QStringLiteral("Chan 2"), concentration);
    eC1 = new QSpinBox(concentration);
    eC2 = new QSpinBox(concentration);
    for (QSpinBox* e : {eC1, eC2}) {
        e->setRange(0, 100000);
        e->setValue(100);
    }
    // A channel switched off hides its concentration; the others stay where they are.
    for (QWidget* w : std::initializer_list<QWidget*>{lC1, lC2, eC1, eC2}) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }
    concLayout->addWidget(lC1, 0, 0);
    concLayout->addWidget(eC1, 0, 1);
    concLayout->addWidget(lC2, 1, 0);
    concLayout->addWidget(eC2, 1, 1);
    boxLayout->addWidget(concentration);

    rgChoice = new QGroupBox(QStringLiteral("Method"), box);
    auto* methodLayout = new QVBoxLayout(rgChoice);
    // The button ids 0, 1 and 2 are what method() returns and what is stored in
    // settings().wizardMethod.
    methodGroup_ = new QButtonGroup(this);
    const QString methods[] = {QStringLiteral("Auto"), QStringLiteral("Manually"),
                               QStringLiteral("Auto+manually")};
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(methods[i], rgChoice);
        methodGroup_->addButton(r, i);
        methodLayout->addWidget(r);
    }
    boxLayout->addWidget(rgChoice);

    auto* averageRow = new QHBoxLayout;
    seNumberOfAver = new QSpinBox(box);
    // The number of readings averaged is passed to CalcPointSet; 1 to 30 also fits the quint8 it
    // is stored as.
    seNumberOfAver->setRange(1, 30);
    seNumberOfAver->setToolTip(text::AverageHint);
    lAverage = new QLabel(box);
    averageRow->addWidget(seNumberOfAver);
    averageRow->addWidget(lAverage);
    boxLayout->addLayout(averageRow);
    cbSharedRmax = new QCheckBox(QStringLiteral("Shared Rmax"), box);
    cbSharedRmax->setToolTip(QStringLiteral("Global fit: one Rmax for all kinetics"));
    boxLayout->addWidget(cbSharedRmax);
    boxLayout->addStretch(1);
    // Each change goes straight into the settings, not only when Futher is clicked.
    connect(seNumberOfAver, &QSpinBox::valueChanged, this, &TAssotiation::seNumberOfAverChange);
    ScrollBox->setWidget(box);

    Chart = new platform::Chart(this);
    Chart->setTitle(QStringLiteral("Kinetics"));
    Chart->setZoomEnabled(true);
    Chart->setScrollEnabled(true);
    Chart->setAxisLabelFormat(platform::ChartAxis::Left, QStringLiteral("%.7g"));
    // The order of the addSeries calls fixes the series indices: the data series of the slots
    // first, then Start and End, then one fit per slot, then one residual series per slot.
    // StartSeries, EndSeries, FitSeries and ResidualSeries address them by that position.
    for (int k = 0; k < analysis::SlotCount; ++k)
        Chart->addSeries(platform::SeriesKind::Line, QStringLiteral("Point%1").arg(k + 1),
                         SeriesColors[k]);
    Chart->addSeries(platform::SeriesKind::FastLine, QStringLiteral("Start"), MarkerColor);
    Chart->addSeries(platform::SeriesKind::FastLine, QStringLiteral("End"), MarkerColor);
    for (int k = 0; k < analysis::SlotCount; ++k) {
        Chart->addSeries(platform::SeriesKind::FastLine, QStringLiteral("Fit%1").arg(k + 1),
                         SeriesColors[k]);
        // Fitted curves share the colour of their data series and stay out of the legend.
        Chart->setSeriesShowInLegend(FitSeries + k, false);
    }
    for (int k = 0; k < analysis::SlotCount; ++k) {
        Chart->addSeries(platform::SeriesKind::Points, QStringLiteral("Residual%1").arg(k + 1),
                         SeriesColors[k]);
        // Residuals are drawn against the right axis, which stays hidden until a global fit with
        // constants shows it.
        Chart->setSeriesVerticalAxis(ResidualSeries + k, platform::ChartAxis::Right);
        Chart->setSeriesPointSize(ResidualSeries + k, 3);
        Chart->setSeriesShowInLegend(ResidualSeries + k, false);
    }
    // The chart stays hidden until LoadKinetics has filled a slot.
    Chart->hide();
    connect(Chart, &platform::Chart::mouseMoved, this, &TAssotiation::ChartMouseMove);
    connect(Chart, &platform::Chart::mouseReleased, this, &TAssotiation::ChartMouseUp);

    SBar = new QStatusBar(this);
    SBar->setSizeGripEnabled(false);
    statusText_ = new QLabel(SBar);
    SBar->addWidget(statusText_, 1);

    // The report beside the chart: it never covers the kinetics it reports on.
    resultsColumn_ = new QScrollArea(this);
    resultsColumn_->setObjectName(QStringLiteral("ResultsColumn"));
    resultsColumn_->setWidgetResizable(false);
    resultsColumn_->setFrameShape(QFrame::StyledPanel);
    resultsColumn_->hide();
    // The parent and flags are kept so that the destructor can give the results window back as it
    // was; it is made parentless before the scroll area takes it.
    resultsParent_ = results.parentWidget();
    resultsFlags_ = results.windowFlags();
    results.setParent(nullptr);
    resultsColumn_->setWidget(&results);

    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->addWidget(leftPanel_);
    middle->addWidget(Chart, 1);
    middle->addWidget(resultsColumn_);
    middle->addStretch(0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolBar);
    layout->addLayout(middle, 1);
    layout->addWidget(SBar);
}

// takeWidget comes first, so that the scroll area lets go of the results window and does not
// delete it with itself. Nothing is done when the column no longer holds that window.
TAssotiation::~TAssotiation() {
    // The results window outlives the wizard: it goes back to its owner, hidden.
    if (results_ && resultsColumn_ && resultsColumn_->widget() == results_) {
        resultsColumn_->takeWidget();
        results_->hide();
        results_->setParent(resultsParent_, resultsFlags_);
    }
}

// The frame deletes itself (and the wizard with it) on close. FormCreate runs after the frame is
// added to the MDI area, so that frame() finds it and can maximise it.
TAssotiation* TAssotiation::create(TForm1& form, TResultF& results) {
    auto* wizard = new TAssotiation(form, results);
    auto* frame = new WizardFrame(wizard);
    frame->setWidget(wizard);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setWindowTitle(wizard->windowTitle());
    form.mdiArea->addSubWindow(frame);
    wizard->FormCreate();
    return wizard;
}

// Null when the wizard is not inside a subwindow; callers fall back to acting on the wizard
// itself.
QMdiSubWindow* TAssotiation::frame() const {
    return qobject_cast<QMdiSubWindow*>(parentWidget());
}

// Empty when there is no results window; this is the text saved by aSaveExecute.
QString TAssotiation::report() const {
    return results_ ? results_->text() : QString();
}

QString TAssotiation::status() const {
    return statusText_->text();
}

void TAssotiation::setStatus(const QString& text) {
    statusText_->setText(text);
}

// checkedId gives -1 when no button is checked, which matches none of the methods in SetPoints.
int TAssotiation::method() const {
    return methodGroup_->checkedId();
}

// An exclusive group cannot uncheck its last checked button, so exclusivity is switched off for
// the unchecking and back on afterwards.
void TAssotiation::setMethod(int index) {
    if (QAbstractButton* b = methodGroup_->button(index)) {
        b->setChecked(true);
        return;
    }
    // An index outside the items selects nothing.
    methodGroup_->setExclusive(false);
    for (QAbstractButton* b : methodGroup_->buttons())
        b->setChecked(false);
    methodGroup_->setExclusive(true);
}

// The code of the newest history step, or -1 while the history is empty (AssStep -1) or AssStep is
// out of range. A loading step stores its own index as code, so codes below StepPoints mean
// loading steps.
int TAssotiation::currentStep() const {
    return AssStep >= 0 && AssStep < HistorySize ? mode_step1[AssStep] : -1;
}

// --- initialisation --------------------------------------------------------------------------

void TAssotiation::FormCreate() {
    // CreateSet is cleared so that setting the check boxes below does not run cbChannel1Click
    // halfway through the reset.
    CreateSet = false;
    if (!assBlock)
        assBlock = std::make_unique<analysis::AssData>();

    lAverage->setText(shown(text::AverageLabel));
    showPicture(text::Step0);
    setStatus(text::StartHint);

    // An empty history; the first LoadKinetics raises AssStep to 0.
    AssStep = -1;
    const Settings& s = settings();
    seNumberOfAver->setValue(s.wizardAverage);
    setMethod(s.wizardMethod);

    // All data series are emptied and switched off; Series_Pointer maps each slot to the series of
    // the same index.
    for (int k = 0; k < analysis::SlotCount; ++k) {
        Chart->clearSeries(k);
        Chart->setSeriesActive(k, false);
        Series_Pointer[k] = k;
    }
    // Marker lines and fits of an earlier run would stand on the new kinetics.
    for (int k = StartSeries; k < Chart->seriesCount(); ++k)
        Chart->clearSeries(k);
    Chart->setAxisVisible(platform::ChartAxis::Right, false);
    Chart->setAxisAutomatic(platform::ChartAxis::Left, true);
    Chart->setZoomEnabled(true);

    // ChannelOn is indexed by the channel numbers 1 and 2.
    cbChannel1->setChecked(s.ChannelOn[1]);
    cbChannel2->setChecked(s.ChannelOn[2]);
    updateChannelControls();

    // NumberOfPoint is the index of the last filled slot, so the count of kinetics is
    // NumberOfPoint + 1 and -1 means none.
    NumberOfPoint = -1;
    setMarker = false;
    stNumberofConc->setText(QStringLiteral("0"));
    aBack->setEnabled(false);
    aFuther->setEnabled(false);
    aSave->setEnabled(false);
    aGlobalFit->setEnabled(false);
    aAdd->setEnabled(true);
    platform::setCursor(platform::Cursor::Default);

    // The report that would be saved is gone.
    gbsave = false;
    // The report is emptied together with gbsave, so that there is nothing left to ask about
    // saving.
    if (results_)
        results_->setText({});
    placeResults();
    CreateSet = true;
    if (QMdiSubWindow* f = frame())
        f->showMaximized();
    show();
}

// Ignored while FormCreate is setting the boxes up.
void TAssotiation::cbChannel1Click() {
    if (!CreateSet)
        return;
    if (!cbChannel1->isChecked() && !cbChannel2->isChecked())
        cbChannel1->setChecked(true); // runs this handler again
    // Which channels the wizard evaluates is its own choice: the channels recorded by the next
    // run stay as the options set them.
    updateChannelControls();
    update();
}

void TAssotiation::updateChannelControls() {
    lC1->setVisible(cbChannel1->isChecked());
    eC1->setVisible(cbChannel1->isChecked());
    lC2->setVisible(cbChannel2->isChecked());
    eC2->setVisible(cbChannel2->isChecked());
}

// The value is written at once; the 1..30 range fits the quint8 setting.
void TAssotiation::seNumberOfAverChange() {
    settings().wizardAverage = static_cast<quint8>(seNumberOfAver->value());
}

// --- pictures and layout ---------------------------------------------------------------------

void TAssotiation::showPicture(const QString& fileName) {
    // The pictures live beside the program, not in whatever folder the program was started from.
    const QImage image = stepPicture::load(settings().ProgramPath, fileName);
    // A picture that cannot be loaded leaves the previous pixmap on the label.
    if (!image.isNull())
        Image->setPixmap(QPixmap::fromImage(image));
    Image->show();
    Image->raise();
    placeScrollBox();
}

// Lays out the picture and the scroll box by hand. Example: with a 150 px picture the picture
// fills 0..150, and the scroll box starts at 152 with the panel height minus 152, never below 0.
void TAssotiation::placeScrollBox() {
    const int width = leftPanel_->width();
    // The pictures' room stays while a picture is hidden, so that the controls under it do not
    // jump with each step.
    if (!Image->pixmap().isNull())
        pictureHeight_ = std::max(pictureHeight_, Image->pixmap().height());
    // With no picture seen yet, the scroll box starts 1 px below the panel's top.
    int top = 1;
    if (pictureHeight_ > 0) {
        Image->setGeometry(0, 0, width, pictureHeight_);
        top = pictureHeight_ + 2;
    }
    ScrollBox->setGeometry(0, top, width, std::max(0, leftPanel_->height() - top));
}

// Handles resizes of the left panel and the results window, then lets the base class see the event
// too.
bool TAssotiation::eventFilter(QObject* watched, QEvent* event) {
    if (watched == leftPanel_ && event->type() == QEvent::Resize)
        placeScrollBox();
    if (watched == results_ && event->type() == QEvent::Resize)
        keepResultsBottom(*static_cast<QResizeEvent*>(event));
    return QWidget::eventFilter(watched, event);
}

void TAssotiation::contextMenuEvent(QContextMenuEvent* event) {
    PopupMenu->popup(event->globalPos());
}

// adjustSize first sizes the report to its text, so that fitResultsColumn reads a current size
// hint.
void TAssotiation::placeResults() {
    if (!results_)
        return;
    results_->adjustSize();
    results_->show();
    fitResultsColumn();
}

// The column is as wide as the report, up to a third of the wizard; a longer report scrolls.
void TAssotiation::fitResultsColumn() {
    if (!results_ || !resultsColumn_)
        return;
    // The column follows whether the report is shown inside it; a hidden report hides the whole
    // column.
    const bool shown = results_->isVisibleTo(resultsColumn_);
    resultsColumn_->setVisible(shown);
    if (!shown)
        return;
    const int bar = resultsColumn_->verticalScrollBar()->sizeHint().width();
    // Example: a wizard 900 px wide allows 300 px; a report hint of 200 plus a 15 px scroll bar
    // plus 4 gives 219. A wizard 300 px wide still allows 160 px.
    resultsColumn_->setFixedWidth(
        std::min(results_->sizeHint().width() + bar + 4, std::max(160, width() / 3)));
}

// The new size is not consulted: the column is refitted from the report's size hint.
void TAssotiation::keepResultsBottom(const QResizeEvent& resize) {
    (void)resize;
    fitResultsColumn();
}

// --- waiting ---------------------------------------------------------------------------------

bool TAssotiation::WaitStep(const QString& picture, const QString& hint) {
    ++waitDepth_;
    // The session is captured now; any later Add, SetPoints, Close, endWaits or release increases
    // session_ and so ends this wait as superseded.
    const int session = session_;
    showPicture(picture);
    setStatus(hint);
    Wav(SoundStart);
    Wav(SoundStart);
    MeasureState& m = measureState();
    // Other code is expected to see ModeWizardWait; the wait compares against it to notice that a
    // measurement has started.
    m.MeasMode = ModeWizardWait;
    m.LastMode = ModeWizardWait;
    aAdd->setEnabled(false);

    platform::pumpUntil([&] {
        // A measurement started from inside the wait: the picture gives way to it.
        if (measureState().MeasMode != ModeWizardWait)
            Image->hide();
        // CycleDone is set by a finished measurement cycle, by Futher at the rate step, or by a
        // confirmed marker in ChartMouseUp.
        return appState().CycleDone || closing_ || session != session_;
    });

    --waitDepth_;
    Image->hide();
    placeScrollBox();
    enableAddAfterWait();
    // Computed before the closing branch; e_ass set by Back or Cancel during the wait makes the
    // result false.
    const bool live = !e_ass && !closing_ && session == session_;
    if (closing_) {
        // Only the outermost wait may delete the window, because inner waits still return into its
        // code. Deleting the frame also deletes the wizard inside it.
        if (waitDepth_ == 0 && releasePending_) {
            // The last wait on the stack has ended: nothing touches the window after this.
            if (QMdiSubWindow* f = frame())
                f->deleteLater();
            else
                deleteLater();
        }
        return false;
    }
    // After a wait that was not interrupted by closing, the wizard is brought back to the front,
    // maximised and active, because the measurement may have opened other windows.
    if (QMdiSubWindow* f = frame()) {
        f->showMaximized();
        f->raise();
        form_.mdiArea->setActiveSubWindow(f);
    }
    setFocus();
    return live;
}

// Add comes back at the end of a wait while kinetics are still being collected; once the point
// assignment has begun, a new kinetics would have no place in the step history.
void TAssotiation::enableAddAfterWait() {
    const int code = currentStep();
    aAdd->setEnabled(NumberOfPoint < analysis::SlotCount - 1 && code < StepPoints);
}

// --- Add and loading -------------------------------------------------------------------------

void TAssotiation::aAddExecute() {
    // Add: checks the channels and concentrations, waits for a cycle (a measurement or a file
    // load), then loads one slot per checked channel.
    const bool channel1 = cbChannel1->isChecked();
    const bool channel2 = cbChannel2->isChecked();
    // The checks come first: a refused Add leaves the wizard as it was.
    if (!channel1 && !channel2) {
        platform::messageBox(text::BothOff, platform::OkButton, platform::Icon::Information);
        return;
    }
    if ((channel1 && eC1->value() == 0) || (channel2 && eC2->value() == 0)) {
        platform::messageBox(text::ZeroConc, platform::OkButton, platform::Icon::Information);
        return;
    }
    // FileLoaded is cleared so that LoadKinetics can tell whether a file was loaded during the
    // wait. e_ass is cleared so that the wait can end as live.
    e_ass = false;
    gbsave = false;
    kineticsDisplay().FileLoaded = false;
    if (results_)
        results_->show();

    // A new session makes any older wait end as superseded.
    ++session_;
    appState().CycleDone = false;
    // NumberOfPoint + 2 is the 1-based number of the next kinetics: with none loaded (-1) the hint
    // reads "Starting Cycle #1".
    if (!WaitStep(text::Step1, text::WaitCycle + QString::number(NumberOfPoint + 2)))
        return;

    LoadKinetics(channel1, channel2);
    // Two channels can fill two slots in one Add, so the count may rise by two.
    const int loaded = NumberOfPoint + 1;
    stNumberofConc->setText(QString::number(loaded));
    if (loaded >= analysis::SlotCount)
        aAdd->setEnabled(false);
    if (loaded >= 1)
        aBack->setEnabled(true);

    if (loaded < 2) {
        setStatus(text::AddNext);
    } else if (loaded < analysis::SlotCount) {
        setStatus(text::AddOrFuther);
        showPicture(text::Step2);
    } else {
        setStatus(text::MaxKinetics);
    }
    // Add does not use the answer: a "No" has already taken the new kinetics back through
    // aBackExecute.
    askEqualConcentrations();
}

// Equal concentrations give no line between their kinetics; the operator may keep them. A "No"
// takes the new kinetics back, and the other pairs are not asked about any more.
bool TAssotiation::askEqualConcentrations() {
    for (int i = 0; i < NumberOfPoint; ++i)
        for (int j = i + 1; j <= NumberOfPoint; ++j) {
            if (Conc[i] != Conc[j])
                continue;
            const QString question = text::EqualBegin + QString::number(i + 1) + text::EqualMiddle +
                                     QString::number(j + 1) + text::EqualEnd;
            if (platform::messageBox(question, platform::YesNo, platform::Icon::Warning) !=
                platform::Button::Yes) {
                aBackExecute();
                return false;
            }
        }
    return true;
}

// Makes one loading step in the history and fills at most one slot per wanted channel from the
// measurement's kinetics buffer. Each new slot gets its points, its time kind, any recorded
// injection times, its chart series and its concentration.
void TAssotiation::LoadKinetics(bool channel1, bool channel2) {
    ++AssStep;
    // Points of earlier kinetics are hidden, so that only the new ones show their points.
    for (int k = 0; k < analysis::SlotCount; ++k)
        if (Chart->seriesActive(k))
            Chart->setSeriesPointsVisible(k, false);

    const MeasureState& m = measureState();
    const KineticsDisplayState& k = kineticsDisplay();
    // Values are kept x360 for kinetics measured or read by this program (the scale cancels in
    // every constant and is divided out again wherever a value is shown).
    const bool scaled = k.FileLoaded || m.LastMode == ModeKinetic || m.LastMode == ModeKineticFile;
    // Slope kinetics (a run, or an "spr3" file) count time in tenths of a second.
    const bool tenths =
        m.MeasMode == ModeKineticFile || (!k.FileLoaded && m.LastMode == ModeKinetic);
    // NoSlot marks a channel that filled no slot in this step; aBackExecute counts only entries
    // below 250 as filled slots.
    quint8 filled[2] = {NoSlot, NoSlot};
    const bool wanted[2] = {channel1, channel2};
    for (int c = 0; c < 2; ++c) {
        // With one slot left, channel 1 takes it and channel 2 is skipped.
        if (!wanted[c] || NumberOfPoint >= analysis::SlotCount - 1)
            continue;
        const int s = ++NumberOfPoint;
        analysis::AssSlot& slot = (*assBlock)[s];
        int dropped = 0;
        // loadSlot returns how many points it dropped, which is reported below. With no kinetics
        // buffer the slot is left empty (n 0).
        if (m.KinData)
            dropped = analysis::loadSlot(slot, *m.KinData, m.KinPointIndex, c + 1, scaled);
        else
            slot.n = 0;
        num_ass[s] = slot.n;
        slot.tenths = tenths;
        // A file whose notes record its injection brings the times along for the global fit.
        slot.injectionStart = slot.injectionEnd = std::numeric_limits<double>::quiet_NaN();
        if (k.FileLoaded)
            if (const auto recorded = recordedInjectionOf(settings().lastDataFile)) {
                slot.injectionStart = recorded->start;
                slot.injectionEnd = recorded->end;
            }
        Chart->clearSeries(s);
        Chart->setSeriesActive(s, true);
        Chart->setSeriesPointsVisible(s, true);
        QList<QPointF> points;
        points.reserve(slot.n);
        // Slot points are 1-based (index 0 holds none); values are divided by ValueScale for
        // display.
        for (int i = 1; i <= slot.n; ++i)
            points.append(QPointF(slot.minutes(i), slot.v[i] / analysis::ValueScale));
        Chart->appendPoints(s, points);
        const QSpinBox* spin = c == 0 ? eC1 : eC2;
        Conc[s] = spin->value() / 100.0;
        if (k.FileLoaded && results_)
            results_->appendText(text::LoadedBegin + QString::number(s + 1) + text::LoadedMiddle +
                                 QLatin1Char('"') + QFileInfo(settings().lastDataFile).fileName() +
                                 QLatin1Char('"') + QStringLiteral("  \r"));
        if (dropped > 0 && results_)
            results_->appendText(analysis::cutReportLine(s, dropped));
        // The slot index is kept for the history, so that Back knows how many slots to give up.
        filled[c] = static_cast<quint8>(s);
    }
    Chart->setAxisAutomatic(platform::ChartAxis::Left, true);
    Chart->setAxisTitle(platform::ChartAxis::Left, k.KinAxisTitle);
    Chart->setAxisTitle(platform::ChartAxis::Bottom, k.KinTimeTitle);
    if (NumberOfPoint >= 0)
        Chart->show();

    // The history keeps the step's own index as its code and the slots of channels 1 and 2.
    if (AssStep >= 0 && AssStep < HistorySize) {
        mode_step1[AssStep] = static_cast<quint8>(AssStep);
        mode_step2[AssStep] = filled[0];
        mode_step3[AssStep] = filled[1];
    }
    // Futher needs at least two kinetics (NumberOfPoint 1).
    if (NumberOfPoint >= 1)
        aFuther->setEnabled(true);
}

// --- calculation steps -----------------------------------------------------------------------

void TAssotiation::appendStep(quint8 code) {
    if (AssStep + 1 >= HistorySize)
        return;
    ++AssStep;
    mode_step1[AssStep] = code;
    mode_step2[AssStep] = NoSlot;
    mode_step3[AssStep] = NoSlot;
}

// Futher moves the wizard on by the newest history code: after loading it appends StepPoints and
// runs SetPoints. At StepPoints (left there by a failed rate calculation) it runs SetPoints again.
// At StepRates it appends StepConstants and runs the constants. Any other code does nothing.
void TAssotiation::aFutherExecute() {
    // Refused before anything changes, so that Add stays available for the missing kinetics.
    if (NumberOfPoint < 1) {
        platform::messageBox(text::Insufficient, platform::OkButton, platform::Icon::Information);
        return;
    }
    aAdd->setEnabled(false);
    // Back is only offered while kinetics are still being loaded.
    if (currentStep() >= StepPoints)
        aBack->setEnabled(false);
    Settings& s = settings();
    s.wizardMethod = static_cast<qint8>(method());
    s.wizardAverage = static_cast<quint8>(seNumberOfAver->value());

    // The first Futher after loading appends the points step, so the switch below runs SetPoints.
    if (currentStep() >= 0 && currentStep() < StepPoints)
        appendStep(StepPoints);
    switch (currentStep()) {
    case StepPoints:
        SetPoints();
        break;
    case StepRates:
        // At this moment runCalcPointSet's Step7 wait is still on the stack; this handler runs
        // inside it, so runCalcConstants runs before that wait returns.
        appState().CycleDone = true; // ends the wait of the rate constants
        appendStep(StepConstants);
        runCalcConstants();
        break;
    default:
        break;
    }
}

// Draws the Start and End lines of slot q as vertical lines spanning the current value axis, in
// the slot's colour.
void TAssotiation::drawMarkers(int q) {
    const analysis::AssSlot& slot = (*assBlock)[q];
    Chart->clearSeries(StartSeries);
    Chart->clearSeries(EndSeries);
    Chart->setSeriesColor(StartSeries, SeriesColors[q]);
    Chart->setSeriesColor(EndSeries, SeriesColors[q]);
    const double lo = Chart->axisMinimum(platform::ChartAxis::Left);
    const double hi = Chart->axisMaximum(platform::ChartAxis::Left);
    // An index outside 0..SlotPoints puts its line at time 0.
    auto at = [&](int i) { return i >= 0 && i <= analysis::SlotPoints ? slot.minutes(i) : 0.0; };
    placeMarker(StartSeries, at(pointStart[q]), lo, hi);
    placeMarker(EndSeries, at(pointEnd[q]), lo, hi);
}

void TAssotiation::placeMarker(int series, double x, double y0, double y1) {
    Chart->replacePoints(series, {QPointF(x, y0), QPointF(x, y1)});
}

// Assigns the interval of each slot in turn: Auto computes it, Manually starts from the whole
// kinetics, and both Manually and Auto+manually then wait for the operator to place the Start and
// End lines with the mouse. Each interval is reported, then the rate step is appended and run.
void TAssotiation::SetPoints() {
    aBack->setEnabled(false);
    aFuther->setEnabled(false);
    // A new point assignment supersedes every pending wait and starts uninterrupted.
    ++session_;
    e_ass = false;
    // The marker lines must not stretch the value axis they are drawn across.
    Chart->clearSeries(StartSeries);
    Chart->clearSeries(EndSeries);
    // Fixes the current value range as a manual range, so that the marker lines drawn next cannot
    // widen the axis.
    Chart->setAxisRange(platform::ChartAxis::Left, Chart->axisMinimum(platform::ChartAxis::Left),
                        Chart->axisMaximum(platform::ChartAxis::Left));

    const int m = method();
    for (int q = 0; q <= NumberOfPoint; ++q) {
        const analysis::AssSlot& slot = (*assBlock)[q];
        // Only the slot being assigned shows its points.
        for (int k = 0; k < analysis::SlotCount; ++k)
            if (Chart->seriesActive(k))
                Chart->setSeriesPointsVisible(k, k == q);

        if (m == Auto || m == AutoManually) {
            analysis::autoPoints(slot, pointStart[q], pointEnd[q]);
            drawMarkers(q);
        } else if (m == Manually) {
            // The whole kinetics at first; the last point is the slot's own, not whatever
            // kinetics the buffer holds now.
            pointStart[q] = 1;
            // Example: with KinPointIndex 100 and a slot of 80 points, 98 is clamped to 80. An
            // empty slot gives the interval 1..1.
            pointEnd[q] = std::clamp(measureState().KinPointIndex - 2, 1, std::max(1, slot.n));
            drawMarkers(q);
        }
        if (m == Manually || m == AutoManually) {
            const platform::Cursor saved = platform::currentCursor();
            platform::setCursor(platform::Cursor::Forbidden);
            Chart->setZoomEnabled(false);
            // Restores the cursor and zoom when a marker wait is interrupted, before SetPoints
            // returns without computing anything.
            auto leave = [&] {
                setMarker = false;
                platform::setCursor(saved);
                Chart->setZoomEnabled(true);
            };
            setMarker = true;
            // startSet tells ChartMouseMove which line is being dragged: Start now, End in the
            // second wait.
            startSet = true;
            appState().CycleDone = false;
            if (!WaitStep(text::Step5, text::StartMarker + QString::number(q + 1))) {
                leave();
                return;
            }
            setMarker = false;
            // The interval starts at a point, never at index 0 that holds none.
            pointStart[q] = std::max(1, analysis::markerIndex(slot, MarkerTime) - 1);
            setMarker = true;
            startSet = false;
            appState().CycleDone = false;
            if (!WaitStep(text::Step6, text::EndMarker + QString::number(q + 1))) {
                leave();
                return;
            }
            setMarker = false;
            // The End point is the marker's index as it stands, without the one-point shift of the
            // Start point.
            pointEnd[q] = analysis::markerIndex(slot, MarkerTime);
            platform::setCursor(saved);
            Chart->setZoomEnabled(true);
        }
        if (results_)
            results_->appendText(analysis::pointReportLine(
                q, Conc[q], slot, pointStart[q], pointEnd[q], kineticsDisplay().KinTimeTitle,
                kineticsDisplay().KinAxisTitle));
    }
    aFuther->setEnabled(true);
    // The rate step runs only when nothing set e_ass while the intervals were assigned.
    if (!e_ass) {
        appendStep(StepRates);
        runCalcPointSet();
    }
}

// Clears every series, computes the rate constant K_s of each slot on its interval with the chosen
// averaging, and draws the samples. On success it waits (Step7) for the Futher that starts the
// constants; without enough data the history steps back to the points step.
void TAssotiation::runCalcPointSet() {
    for (int k = 0; k < Chart->seriesCount(); ++k)
        Chart->clearSeries(k);
    Chart->setAxisAutomatic(platform::ChartAxis::Left, true);
    for (int k = 0; k < analysis::SlotCount; ++k)
        Chart->setSeriesPointsVisible(k, true);

    // K_s is filled in by CalcPointSet for the slots it evaluates.
    const analysis::PointSetResult r = analysis::CalcPointSet(
        *assBlock, NumberOfPoint, pointStart, pointEnd, seNumberOfAver->value(), K_s);
    for (const QString& message : r.messages)
        platform::messageBox(message, platform::OkButton, platform::Icon::Information);
    for (int q = 0; q < analysis::SlotCount; ++q) {
        QList<QPointF> points;
        for (const auto& [x, y] : r.samples[q])
            points.append(QPointF(x, y));
        Chart->appendPoints(q, points);
    }
    if (r.notEnough) {
        // Constants from the rate constants of only some kinetics would be wrong: Futher runs
        // the point assignment again instead.
        if (currentStep() == StepRates)
            --AssStep;
        return;
    }
    if (e_ass)
        return;
    appState().CycleDone = false;
    // The result is not needed: this wait is ended by Futher setting CycleDone, and Futher itself
    // goes on to the constants.
    WaitStep(text::Step7, text::RatesDone);
}

// Plots K_s against concentration in the first series and derives K_ass and K_diss from it. Only a
// valid result is stored and reported, and only then are Save and Global fit enabled and the
// report marked as worth saving.
void TAssotiation::runCalcConstants() {
    for (int k = 0; k < Chart->seriesCount(); ++k)
        Chart->clearSeries(k);
    Chart->setAxisAutomatic(platform::ChartAxis::Left, true);
    Chart->setAxisTitle(platform::ChartAxis::Left, QStringLiteral("K_s"));
    Chart->setAxisTitle(platform::ChartAxis::Bottom, QStringLiteral("Concentration"));
    QList<QPointF> points;
    for (int q = 0; q <= NumberOfPoint; ++q)
        points.append(QPointF(Conc[q], K_s[q]));
    Chart->setSeriesActive(0, true);
    Chart->appendPoints(0, points);
    Chart->setSeriesPointsVisible(0, true);

    const analysis::ConstantsResult r = analysis::CalcConstants(Conc, K_s, NumberOfPoint);
    for (const QString& message : r.messages)
        platform::messageBox(message, platform::OkButton, platform::Icon::Information);
    // Futher is switched off either way: no step follows the constants.
    aFuther->setEnabled(false);
    if (!r.valid)
        return; // no pair gave a line: there is no result to offer
    K_ass = r.K_ass;
    K_diss = r.K_diss;
    if (results_)
        results_->appendText(r.reportLine);
    setStatus(text::ConstantsDone);
    aSave->setEnabled(true);
    aGlobalFit->setEnabled(true);
    gbsave = true;
    // caf set lets the next FormClose release the window instead of minimising it.
    caf = true;
}

void TAssotiation::aGlobalFitExecute() {
    if (!assBlock || NumberOfPoint < 1)
        return;
    // Whole cycles on the operator's intervals: the Start point is the foot of the injection's
    // jump, so the association begins with the point after it and runs to the End point, where
    // the dissociation begins; it runs to the end of the loaded kinetics. The method "Auto" puts
    // the End point on the flattest stretch, not at the end of the injection: there the fit finds
    // the injection in the data itself (and reports it).
    const bool markers = method() != Auto;
    std::vector<analysis::FitKinetics> kinetics;
    for (int q = 0; q <= NumberOfPoint; ++q) {
        const analysis::AssSlot& slot = (*assBlock)[q];
        analysis::FitKinetics k;
        k.concentration = Conc[q];
        k.name = QStringLiteral("Point%1").arg(q + 1);
        // Example: a slot counting tenths that has t = 125 gives 12.5 s.
        const double toSeconds = slot.tenths ? 0.1 : 1.0;
        // Example: a Start of 0 becomes 1, an End beyond the slot becomes n, and the End is never
        // below the Start.
        const int from = std::clamp(pointStart[q], 1, std::max(1, slot.n));
        const int to = std::clamp(pointEnd[q], from, std::max(1, slot.n));
        // Injection times recorded with the file take precedence over the operator's markers.
        if (!std::isnan(slot.injectionStart) && !std::isnan(slot.injectionEnd)) {
            k.injectionStart = slot.injectionStart;
            k.injectionEnd = slot.injectionEnd;
            k.injectionRecorded = true;
        } else if (markers) {
            // Example: Start 10 and End 40 give an injection from t[11] to t[40]; when Start
            // equals End both are t[End].
            k.injectionStart = slot.t[std::min(from + 1, to)] * toSeconds;
            k.injectionEnd = slot.t[to] * toSeconds;
        }
        // Every point of the slot goes into the fit, not only the marked interval.
        for (int i = 1; i <= slot.n; ++i) {
            k.t.push_back(slot.t[i] * toSeconds);
            k.y.push_back(slot.v[i] / analysis::ValueScale);
        }
        kinetics.push_back(std::move(k));
    }
    analysis::GlobalFitOptions options;
    options.sharedRmax = cbSharedRmax->isChecked();
    globalFitResult = analysis::globalFit(kinetics, options);
    const analysis::GlobalFitResult& r = globalFitResult;
    QString lines = analysis::globalFitReport(r);
    // The results window breaks lines at '\r', as the texts appended elsewhere in this file do.
    lines.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    if (results_)
        results_->appendText(QStringLiteral("\r") + lines);
    setStatus(QStringLiteral("Global fit: ") + analysis::statusText(r.status) +
              (r.steady.ok
                   ? QStringLiteral(", KD (steady state) = ") + QString::number(r.steady.KD, 'g', 4)
                   : QString()));
    // Without constants the chart keeps the previous picture and the status line is the only news.
    if (!r.hasConstants())
        return;

    // Data and fitted curves in minutes against the left axis, residuals against the right.
    for (int k = 0; k < Chart->seriesCount(); ++k)
        Chart->clearSeries(k);
    using platform::ChartAxis;
    Chart->setAxisAutomatic(ChartAxis::Left, true);
    Chart->setAxisAutomatic(ChartAxis::Right, true);
    Chart->setAxisTitle(ChartAxis::Left, kineticsDisplay().KinAxisTitle);
    Chart->setAxisTitle(ChartAxis::Bottom, QStringLiteral("min"));
    Chart->setAxisTitle(ChartAxis::Right, QStringLiteral("Residual"));
    Chart->setAxisVisible(ChartAxis::Right, true);
    for (int q = 0; q < static_cast<int>(r.curves.size()) && q < analysis::SlotCount; ++q) {
        const analysis::FitCurve& c = r.curves[q];
        QList<QPointF> data, fitted, residual;
        for (std::size_t i = 0; i < c.t.size(); ++i) {
            // The fit works in seconds; the chart shows minutes.
            const double x = c.t[i] / 60.0;
            data.append(QPointF(x, c.y[i]));
            // The fitted and residual curves can be shorter than the data; only their existing
            // points are drawn.
            if (i < c.fitted.size())
                fitted.append(QPointF(x, c.fitted[i]));
            if (i < c.residual.size())
                residual.append(QPointF(x, c.residual[i]));
        }
        Chart->setSeriesActive(q, true);
        Chart->setSeriesPointsVisible(q, true);
        Chart->appendPoints(q, data);
        Chart->setSeriesActive(FitSeries + q, true);
        Chart->appendPoints(FitSeries + q, fitted);
        Chart->setSeriesActive(ResidualSeries + q, true);
        Chart->appendPoints(ResidualSeries + q, residual);
    }
}

// --- mouse markers ---------------------------------------------------------------------------

void TAssotiation::ChartMouseMove(const platform::ChartMouseEvent& event) {
    // Mouse moves matter only while a marker wait runs and no Back or Cancel has come.
    if (!setMarker || e_ass)
        return;
    const double x = event.value.x();
    const double y = event.value.y();
    const int series = startSet ? StartSeries : EndSeries;
    // The dragged line's time is its first point's x. Example: a line at 10 min reacts between 9.3
    // and 10.7 min; a line at 0 or at a negative time gives an empty band.
    const double m = Chart->point(series, 0).x();
    if (0.93 * m < x && x < 1.07 * m) {
        platform::setCursor(platform::Cursor::SplitHorizontal);
        // setSlopeMarker is cleared only in ChartMouseUp, so a drag begun in the band keeps moving
        // the line after the mouse leaves it.
        setSlopeMarker = true;
        setStatus(QStringLiteral("X= ") + analysis::formatF(x, 5, 2) + QStringLiteral("   Y= ") +
                  analysis::formatF(y, 5, 2));
    } else {
        platform::setCursor(platform::Cursor::Forbidden);
    }
    if (setSlopeMarker && (event.buttons & Qt::LeftButton)) {
        MarkerTime = x;
        // The line is drawn 10 value units inside the axis ends.
        placeMarker(series, x, Chart->axisMinimum(platform::ChartAxis::Left) + 10,
                    Chart->axisMaximum(platform::ChartAxis::Left) - 10);
    }
}

// A left release asks for confirmation: "Yes" takes the release position as the marker time and
// ends the wait, "No" keeps the wait running.
void TAssotiation::ChartMouseUp(const platform::ChartMouseEvent& event) {
    if (!setMarker || e_ass || event.button != Qt::LeftButton)
        return;
    platform::setCursor(platform::Cursor::Default);
    setSlopeMarker = false;
    if (platform::messageBox(text::OkQuestion, platform::YesNo, platform::Icon::Question) !=
        platform::Button::Yes)
        return;
    // The release position replaces the position of the last drag move.
    MarkerTime = event.value.x();
    appState().CycleDone = true; // ends the marker wait
    setMarker = false;
}

// --- Back, Cancel, Close ---------------------------------------------------------------------

void TAssotiation::aBackExecute() {
    e_ass = true;
    const int c = currentStep();
    if (c >= 0 && c < StepPoints) {
        // Example: a step that filled slots 2 and 3 lowers NumberOfPoint from 3 to 1.
        for (quint8 filled : {mode_step2[AssStep], mode_step3[AssStep]})
            if (filled < 250 && NumberOfPoint > -1)
                --NumberOfPoint;
        stNumberofConc->setText(QString::number(NumberOfPoint + 1));
        for (int k = NumberOfPoint + 1; k < analysis::SlotCount; ++k) {
            Chart->clearSeries(k);
            Chart->setSeriesActive(k, false);
        }
        // NumberOfPoint + 2 is the 1-based number of the kinetics to load again.
        setStatus(text::Reload + QString::number(NumberOfPoint + 2) + text::ClickAdd);
        aAdd->setEnabled(true);
    } else if (c == StepPoints) {
        setStatus(text::PrepareAgain + text::ClickFuther);
    } else if (c == StepRates) {
        setStatus(text::CalculateAgain + text::ClickFuther);
    }
    // Any step after the first can be continued with Futher.
    if (c > 0)
        aFuther->setEnabled(true);
    // A loading step leaves the history with its kinetics, the first one too, so that the next
    // loading step takes its index again.
    if (c >= 0 && c < StepPoints)
        --AssStep;
    else if (c == StepPoints && AssStep > 0)
        --AssStep;
    platform::setCursor(platform::Cursor::Default);
}

// Cancel starts the wizard over with FormCreate; assBlock is kept, and its slots are overwritten
// by the next loads.
void TAssotiation::aCancelExecute() {
    e_ass = true;
    FormCreate();
}

// Close: asks about saving, and a Cancel answer only minimises the wizard. Otherwise the wizard is
// reset, waits are ended, the kinetics are freed and the frame is closed. caf is set so that the
// FormClose reached through the frame releases the window, and gbsave is already false there, so
// there is no second question.
void TAssotiation::CloseBtnClick() {
    // The report is asked about before Cancel clears it.
    if (gbsave) {
        const auto answer = platform::messageBox(text::SaveQuestion, platform::YesNoCancel,
                                                 platform::Icon::Question);
        if (answer == platform::Button::Yes) {
            aSaveExecute();
        } else if (answer != platform::Button::No) {
            if (QMdiSubWindow* f = frame())
                f->showMinimized();
            return;
        }
        gbsave = false;
    }
    aCancelExecute();
    // closing_ and the session bump end any wait still running, so that it returns false.
    closing_ = true;
    ++session_;
    assBlock.reset();
    caf = true;
    if (QMdiSubWindow* f = frame())
        f->close();
    else
        close();
    if (results_)
        results_->hide();
    // Unchecks the main window's action that shows the wizard.
    form_.aAssotiation->setChecked(false);
}

// Ends every running wait as interrupted and makes later waits end at once, without asking
// anything.
void TAssotiation::endWaits() {
    closing_ = true;
    ++session_;
}

// Returns false only when the operator cancels; "Yes" saves, "No" discards, and either way the
// question is not asked again.
bool TAssotiation::askToSaveResult() {
    if (!gbsave)
        return true;
    const auto answer =
        platform::messageBox(text::SaveQuestion, platform::YesNoCancel, platform::Icon::Question);
    if (answer == platform::Button::Yes)
        aSaveExecute();
    else if (answer != platform::Button::No)
        return false;
    gbsave = false;
    return true;
}

// A Cancel answer ignores the close and minimises the frame. Without caf the window is not
// released either: it is minimised and stays the main window's wizard.
void TAssotiation::FormClose(QCloseEvent* event) {
    if (gbsave) {
        const auto answer = platform::messageBox(text::SaveQuestion, platform::YesNoCancel,
                                                 platform::Icon::Question);
        if (answer == platform::Button::Yes) {
            aSaveExecute();
        } else if (answer != platform::Button::No) {
            event->ignore();
            if (QMdiSubWindow* f = frame())
                f->showMinimized();
            return;
        }
        gbsave = false;
    }
    if (caf) {
        // caf is cleared so that only one close releases the window.
        caf = false;
        release(event);
        return;
    }
    // Not released: the window stays the wizard of the main window, minimised.
    event->ignore();
    if (QMdiSubWindow* f = frame())
        f->showMinimized();
}

// Tells listeners the wizard is going. With a wait on the stack the close is ignored and the frame
// hidden; the outermost wait deletes the frame when it returns (see WaitStep).
void TAssotiation::release(QCloseEvent* event) {
    emit released();
    if (waitDepth_ > 0) {
        // A wait is still on the stack: it ends as interrupted and frees the window after it.
        closing_ = true;
        ++session_;
        releasePending_ = true;
        event->ignore();
        if (QMdiSubWindow* f = frame())
            f->hide();
        return;
    }
    closing_ = true;
    event->accept();
}

// --- saving ----------------------------------------------------------------------------------

void TAssotiation::aSaveExecute() {
    FileWindows* files = fileWindows();
    if (!files)
        return;
    Settings& s = settings();
    QString name = s.wizardSaveFile;
    files->SaveResults(name, report());
    s.wizardSaveFile = name;
}

#pragma once

#include <QColor>
#include <QWidget>

class QAction;
class QLabel;
class QMenu;
class ReadoutPanels;
class TForm1;
namespace platform {
class Chart;
struct ChartMouseEvent;
} // namespace platform

enum class RunEventKind;

struct RunEvent;

// The colour an event of a run is marked in, wherever a run is drawn, and its whole text (shown
// over its mark).
QColor runEventColor(RunEventKind kind);
QString runEventDetail(const RunEvent& event);

// Measuring tools of the kinetics window, in the order of the main window's "SPR2 tools".
enum class KineticsTool { None = -1, Coordinates = 0, Distance, DeltaLine, DeltaRegion, Gradient };

// The kinetics window " SPR 2": both channels (or their difference) against time, the rate
// constants, and measuring tools on the plotted points.
class TSPR2 : public QWidget {
    Q_OBJECT
public:
    explicit TSPR2(TForm1& form, QWidget* parent = nullptr);
    ~TSPR2() override;

    // Series indexes.
    static constexpr int Series1 = 0; // channel 1
    static constexpr int Series2 = 1; // channel 2
    static constexpr int Series3 = 2; // "Marker 1"
    static constexpr int Series4 = 3; // "Marker 2"
    static constexpr int Series5 = 4; // difference
    static constexpr int Series6 = 5; // "Marker 1 Horizont"
    static constexpr int Series7 = 6; // "Marker 2 Horizont"

    void FormRes();
    void FormResize();
    void DelCurve();
    void Clear();
    void RedrawKinetics();
    // Plots kinetic point i as the live measurement does; a pause before it leaves a gap.
    void plotPoint(int i);
    // The run's events as marks on the chart: all of them again, or one more.
    void showEventMarks();
    void addEventMark(const RunEvent& event);
    // The K1..K3 texts of the newest point.
    void UpdateRateConstants(int newest);
    void clearConstants();
    // Axis unit menu item: 1 refractive index, 2 degree, 3 arc-minute, 4 arc-second.
    void setUnit(int unit);
    // Difference menu items: 1 for "1-2", 2 for "2-1"; checked or not.
    void setDifference(int which, bool checked);
    void setUnitMenuEnabled(bool enabled);
    void setDifferenceItemsEnabled(bool enabled);
    void setMarks(bool shown);
    void hidePanels();
    void deleteWindow();
    // The chart lies over the whole window: it needs what the chart needs.
    QSize minimumSizeHint() const override;

    platform::Chart* chart() const { return Chart_; }
    QLabel* LabelK1 = nullptr;
    QLabel* LabelK2 = nullptr;
    QLabel* labelK3 = nullptr;
    QLabel* LabTimer = nullptr;
    QLabel* LabPoint = nullptr;
    QLabel* LabVal = nullptr;
    QLabel* PanX = nullptr;
    QLabel* PanY = nullptr;
    QLabel* Panel1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QAction* diff12Item = nullptr;
    QAction* diff21Item = nullptr;
    QMenu* unitMenu = nullptr;
    QAction* followItem = nullptr; // "Follow signal"

    // Tool state: the active point-taking tool, the coordinates read-out, and the point being
    // assigned (1..4; PointAssign is cleared when the click has been taken).
    KineticsTool activeTool = KineticsTool::None;
    bool ToolCoordinates = false;
    // A tool's result stands in PanX and PanY: the coordinates leave it there until the next
    // tool is used.
    bool toolResultShown = false;
    int pointStep = 0;
    bool PointAssign = false;
    bool ShowConst = true;
    double PointsX1 = 0, PointsY1 = 0, PointsX2 = 0, PointsY2 = 0, PointsX3 = 0, PointsY3 = 0;

    // A click at chart value x on a series (index), as the mouse gives it.
    void seriesClick(int series, double x, double y);
    // Mouse move and release for the coordinates read-out and the Delta-Y line.
    void mouseMove(double x, double y, bool leftHeld);
    void mouseUp();

signals:
    void deleted();
    void timerDoubleClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void createMenu();
    void applyActivation(bool active);
    void addArrow(int channelSeries, double x, double y);
    void toolPoint(int channelSeries, double x, double y);
    double pointValue(int channelSeries, int r, double mouseY) const;
    void saveFile();

    TForm1& form_;
    platform::Chart* Chart_ = nullptr;
    ReadoutPanels* readout_ = nullptr; // holds PanX and PanY
    QAction* legendItem_ = nullptr;
    QAction* showConstItem_ = nullptr;
    QList<QAction*> unitItems_;
    bool setSlopeMarker = false;
    double lineLevel_ = 0;
};

#pragma once

#include <QTimer>
#include <QWidget>

class QAction;
class QLabel;
class QMenu;
class ReadoutPanels;
class TForm1;
namespace platform {
class Chart;
}

// Tools of the subsidiary window, in the order of the main window's "Subsidiary tools".
enum class SubsidiaryTool { None = -1, Coordinate = 0, Distance, Gradient };

// The subsidiary window "Subsidiary": the auxiliary analogue input (volts) against time, read
// once per kinetic point or, in independent mode, on its own timer.
class TSubsidiary : public QWidget {
    Q_OBJECT
public:
    explicit TSubsidiary(TForm1& form, QWidget* parent = nullptr);
    ~TSubsidiary() override;

    static constexpr int Series1 = 0; // "Kinetic"
    static constexpr int Series2 = 1; // "Marker", inactive
    static constexpr int Series3 = 2; // tool arrows

    void Clear();
    void DelCurve();
    void FormRes();
    void FormResize();
    void PeriodSet();
    void IndependOn(bool on);
    // A subsidiary point measured at index k: x in minutes.
    void addPoint(int k, double minutes, double value);
    void setAxisAuto(bool on);
    void setAveraging(bool on);
    void setIndependent(bool on);
    void deleteWindow();
    void TimerPeriodTimer();

    void seriesClick(double x, double y);
    void mouseMove(double x, double y);

    platform::Chart* chart() const { return Chart_; }
    QLabel* Lab = nullptr;
    QLabel* Lab1 = nullptr;
    QLabel* PanX = nullptr;
    QLabel* PanY = nullptr;
    QLabel* Panel1 = nullptr;
    QTimer TimerPeriod;
    QMenu* PopupMenu2 = nullptr;
    QAction* independenceItem = nullptr;
    QAction* saveItem = nullptr;
    QAction* followItem = nullptr; // "Follow signal"

    SubsidiaryTool activeTool = SubsidiaryTool::None;
    bool ToolCoordinates = false;
    bool toolResultShown = false; // as in the kinetics window
    int pointStep = 0;
    bool PointAssign = false;
    double PointsX1 = 0, PointsY1 = 0;

signals:
    void deleted();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createMenu();
    void addArrow(double x, double y);

    TForm1& form_;
    platform::Chart* Chart_ = nullptr;
    ReadoutPanels* readout_ = nullptr; // holds PanX and PanY
    QAction* legendItem_ = nullptr;
    QAction* averagingItem_ = nullptr;
    QAction* axisAutoItem_ = nullptr;
};

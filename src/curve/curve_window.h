#pragma once

#include <QWidget>

#include <array>

class QLabel;
class QMenu;
class QAction;
class TForm1;
namespace platform {
class Chart;
}

// The curve window " SPR 1": the SPR curves of the current scan, intensity against angle,
// drawn sample by sample while the scan runs, and level bars with the newest intensity of each
// channel. After a scan only the dip region stays unless "full curve" is set.
class TSPR1 : public QWidget {
    Q_OBJECT
public:
    explicit TSPR1(TForm1& form, QWidget* parent = nullptr);
    ~TSPR1() override;

    // Series 0 and 1 are the calibration tool's minimum lines; curves start at index 2.
    static constexpr int FirstCurveSeries = 2;

    void AddCurve();
    void DelCurve();
    // Draws the newest sample; n is the number of samples stored. False when nothing was drawn.
    bool Chart1Draw(int n);
    void Chart1ReDraw();
    void FormRes();
    void FormResize();
    // Removes the newest curve (both channels' series when both are on).
    void deleteNewestCurve();
    // The scan's axes: automatic for a minimum search, 0..3 degrees for a single scan.
    void setSearchAxes(bool search);
    void setNewestCurveMarks(bool visible);
    void clearMarkerLines();
    void setLegendShown(bool shown);

    platform::Chart* chart() const { return Chart_; }
    platform::Chart* chartBar() const { return ChartBar_; }
    QLabel* Lab = nullptr;
    QLabel* Lab1 = nullptr;
    QLabel* Lab2 = nullptr;
    QWidget* Panel1 = nullptr;
    QMenu* PopupMenu2 = nullptr;

    int n_series = 0;
    std::array<int, 3> leftLimit{0, 7, 7};   // by channel 1..2
    std::array<int, 3> bottonLimit{0, 0, 0}; // by channel 1..2
    // Set by the chart's zoom, undo-zoom and scroll; the calibration tool waits for it.
    bool chartZoomed = false;

    // Closes the window for good ("Delete  Window").
    void deleteWindow();

signals:
    // Zoom, undo zoom or scroll of the chart: the kinetics window lays itself out again.
    void viewChanged();
    // The window is being freed.
    void deleted();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void createMenu();
    void applyColors(bool active);
    void plotSample(int series, int channel, int positionIndex, int valueIndex);
    void saveFile();

    TForm1& form_;
    platform::Chart* Chart_ = nullptr;
    platform::Chart* ChartBar_ = nullptr;
    QAction* legendItem_ = nullptr;
    int bar1_ = 0, bar2_ = 1;
};

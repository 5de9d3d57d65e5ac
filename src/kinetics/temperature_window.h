#pragma once

#include <QWidget>

class QAction;
class QLabel;
class QMenu;
class QToolButton;
namespace platform {
class Chart;
}

// The temperature window " Temperature": the cell temperature of each kinetic point against time,
// a free-floating window with a click read-out, point marks and a stay-on-top pin. Its close
// button only hides it, with its points.
class TTemper : public QWidget {
    Q_OBJECT
public:
    explicit TTemper(QWidget* parent = nullptr);

    static constexpr int Series1 = 0; // "Temperature"
    static constexpr int Series2 = 1; // "Marker"
    static constexpr int Series3 = 2; // the click arrow

    // Appends a point: x minutes, y degrees C.
    void write(double x, double y);
    void clear();
    // A click at time x (minutes) on the chart.
    void seriesClick(double x);
    void setPinned(bool pinned);

    platform::Chart* chart() const { return Chart_; }
    QLabel* Lab = nullptr;
    QToolButton* sbDrPin = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* marksItem = nullptr;
    QAction* followItem = nullptr; // "Follow signal"

signals:
    // The operator closed the window (carries false, the new check state of its action).
    void closedByOperator(bool shown);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    platform::Chart* Chart_ = nullptr;
};

// The one temperature window of the program, created on first show.
TTemper* temperatureWindow();
TTemper& ensureTemperatureWindow();

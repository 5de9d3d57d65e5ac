#pragma once

#include <QWidget>

class QLabel;

// The two read-out panels of a chart window's measuring tools ("PanX" and "PanY"), side by side
// at the bottom left of the chart. Each is as wide as its text, and never smaller than the
// 80 x 17 pixels of old, so that no result is cut off; they keep to the corner as they grow.
class ReadoutPanels : public QWidget {
public:
    explicit ReadoutPanels(QWidget* chart);

    QLabel* PanX = nullptr;
    QLabel* PanY = nullptr;

    // Back into the bottom-left corner, 2 pixels from the edges (after the chart was resized).
    void anchor();

protected:
    bool event(QEvent* event) override;
};

#pragma once

#include <QObject>

class QMainWindow;

// Places each tool window of the main window (notes, monitor, pumps, series, ...) the first time
// it is shown, unless it was given a position of its own: beside the main window, off its menus
// and tool bars and off the other tool windows.
class ToolWindowPlacer : public QObject {
    Q_OBJECT
public:
    explicit ToolWindowPlacer(QMainWindow& main);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place(QWidget& window);
    QMainWindow& main_;
};

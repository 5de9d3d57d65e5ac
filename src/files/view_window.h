#pragma once

#include "files/view_file.h"

#include <QList>
#include <QPair>
#include <QWidget>

#include <optional>

class QAction;
class QMenu;
class TForm1;
namespace platform {
class Chart;
}

// The View window "View...": overlays stored curve files or stored kinetics files for
// comparison, two series (channel 1, channel 2) per file. The first file decides which kind.
class TKineticGraph : public QWidget {
    Q_OBJECT
public:
    explicit TKineticGraph(TForm1& form, QWidget* parent = nullptr);
    ~TKineticGraph() override;

    platform::Chart* chart() const { return Chart_; }
    QMenu* PopupMenu1 = nullptr;

    // "Add File": the open dialog, then AddFileNamed.
    void AddFileClick();
    // Reads and plots one file; false when it was refused (the message has been shown).
    bool AddFileNamed(const QString& fileName);
    void ClearClick();
    void AxisAutoClick();
    void LegendClick();
    void SaveGraphicsClick();
    // "Export CSV": every series on the chart, one row per point.
    void ExportCsvClick();
    void DeleteWindowClick();

    bool firstCurve = true;
    bool curveView = false;
    int n_series = 0;

signals:
    void deleted();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void AddCurve(const QString& fileName);
    void AddGraph(const ViewFileRead& file, const QString& fileName);
    bool AddTable(const QByteArray& bytes, const QString& fileName);
    // The value axis as "Axis Auto" says: automatic, or the files' stored ranges together.
    void applyValueAxis();

    TForm1& form_;
    platform::Chart* Chart_ = nullptr;
    QAction* axisAutoItem_ = nullptr;
    QAction* legendItem_ = nullptr;
    QList<QPair<double, double>> fileRanges_; // the value range each file was stored with
};

#pragma once

#include "files/view_window.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class TForm1;
struct KineticsFileHeader;
namespace platform {
class Chart;
}

// Saving, auto-saving and reading data files through the main window's actions, and the View
// window.
class FileWindows {
public:
    explicit FileWindows(TForm1& form);

    // Connects "Open file", "Save file", the kinetics save of Save and Exit and "View".
    void connect();

    // The save procedure of the chart windows; windowName is "SPR 1" or "SPR 2".
    void SaveData(const QString& windowName);
    // The notes alone, at Save and Exit: the side file of the name the operator chooses. False
    // when the dialog was cancelled or the file could not be written.
    bool SaveNotes();
    // Called by the kinetic measurement once per point while an auto-save is requested.
    void AutoSave();
    bool autoSaveRequested = false;
    // "Export CSV" (File menu): the active curve window's curve, otherwise the kinetics, as CSV.
    void ExportCsv();
    // The results export of the association wizard: the save dialog starts at fileName, which
    // takes the chosen name; the text goes out as one line. A cancel writes nothing.
    void SaveResults(QString& fileName, const QString& text);
    // The main reader: plots curves into the curve window and kinetics through plotKinetics.
    bool ReadDataFile(const QString& fileName);

    // The kinetics windows plot what the reader left in KinData (points 1 .. KinShown), the
    // kinetics window takes the caption; `temperature`: the file had temperatures;
    // `showTemperatureWindow`: the operator asked for the temperature window. Set by the kinetics
    // windows; until then a read kinetics file only fills KinData and the display state.
    std::function<void(const QString& caption, bool temperature, bool showTemperatureWindow)>
        plotReadKinetics;

    TKineticGraph* viewWindow() const { return view_; }
    TKineticGraph& openViewWindow();

private:
    bool readCurve(const QString& fileName, const QByteArray& bytes);
    bool readKinetics(const QString& fileName, const QByteArray& bytes);
    void readNotes(const QString& fileName);
    // The notes side file of a kinetics file: the notes and the run's events. With
    // `reportErrors` a failure is shown and success marks the notes saved.
    bool writeSideFile(const QString& dataFileName, bool reportErrors);
    QString caption(const QString& fileName) const;

    TForm1& form_;
    QPointer<TKineticGraph> view_;
};

// The dialog and the safe write behind every "Export CSV"; `makeCsv` runs only when the operator
// accepts a file name.
void exportCsvThroughDialog(TForm1& form, QWidget* parent,
                            const std::function<QByteArray()>& makeCsv);

// The header of a kinetics file from the program's state now: the points up to the newest final
// one; kinetics read from a file keep the file's columns.
KineticsFileHeader currentKineticsHeader();

// The kinds of picture a chart is saved as.
enum class PictureKind { Bitmap, Svg, Png };
// The picture a file name asks for by its extension (".bmp", ".svg", ".png"), if any: a name typed
// with it is saved as that picture whatever the dialog's filter.
std::optional<PictureKind> pictureKindOf(const QString& fileName);
// Saves the chart; a failure is reported as "Error of writing to file " + the name.
bool saveChartPicture(platform::Chart& chart, const QString& fileName, PictureKind kind);

FileWindows* fileWindows();
void setFileWindows(FileWindows* windows);

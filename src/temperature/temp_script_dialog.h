#pragma once

#include <QDialog>

class QMenu;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QToolButton;

// The temperature script editor: one grid row per script line, filled from two spin edits (the
// time in seconds and the temperature in tenths of a degree), saved as a ".tsc" file and opened
// again from one. Works on the monitor's remembered script file name.
class TTempScript : public QDialog {
    Q_OBJECT
public:
    explicit TTempScript(QWidget* parent = nullptr);

    // Grid rows count from 1, as the script's lines do; column 0 is the line number, 1 the time,
    // 2 the temperature.
    QString cell(int row, int column) const;

    // Handlers, named after the control and the event.
    void seTimeChange();
    void eTemperChange();
    void bbNextClick();
    void strgSelectCell(int row);
    // Save (bbOk); true when the file was written. Save and Close closes only then.
    bool bbOkClick();
    void SaveAndClose1Click();
    void sbOpen1Click();

    int l_time = 0;        // seconds last entered
    double l_temper = 0.0; // degrees C last entered
    int n_string = 1;      // rows of the script
    int CurrentString = 1; // the selected row

    QTableWidget* strg = nullptr;
    QSpinBox* seTime = nullptr;
    QSpinBox* eTemper = nullptr;
    QPushButton* bbNext = nullptr;
    QPushButton* bbOk = nullptr;
    QPushButton* bbCancel = nullptr;
    QToolButton* sbOpen1 = nullptr;
    QMenu* PopupMenu1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setCell(int row, int column, const QString& text);
    void enableEntry();
    QStringList scriptText() const;
};

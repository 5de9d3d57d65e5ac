#pragma once

#include "fluidics/pump_script.h"

#include <QDialog>
#include <QStringList>

class QAction;
class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QToolButton;

// The pump script editor: one grid row per script line, filled from the controls below it (the
// cells are not typed); time, speed and volume follow from each other. Saving checks the rows
// and writes the script file of the pump it was opened for. Shown modally by a pump window.
class TEditScript : public QDialog {
    Q_OBJECT
public:
    // pump: 0 for a window's first pump, 1 for its second.
    explicit TEditScript(int pump, QWidget* parent = nullptr);

    void cbActionChange();
    void eTimeChange();
    void seSpeedChange();
    void seVolChange();
    void bbNextClick();
    // Checks, asks for the file name and writes; true when the script was written.
    bool bbOkClick();
    // The menu's "Save and Close": closes when the script was written.
    void saveAndClose();
    void sbOpen1Click();

    // A grid cell by column and script row (1-based), as the old grid counted them.
    QString cell(int column, int row) const;
    int rowCount() const { return rowCount_; }

    int ActivePumpNum = 0;
    int l_act = pumpscript::Unknown;
    double l_time = 0;
    int l_speed = 0;
    int l_vol = 0;
    int CurrentString = 1;
    QStringList Memo1; // the lines last saved or loaded

    QTableWidget* strg = nullptr;
    QComboBox* cbAction = nullptr;
    QDoubleSpinBox* eTime = nullptr;
    QSpinBox* seSpeed = nullptr;
    QSpinBox* seVol = nullptr;
    QPushButton* bbNext = nullptr;
    QPushButton* bbOk = nullptr;
    QPushButton* bbCancel = nullptr;
    QToolButton* sbOpen1 = nullptr;
    QAction* miNextLine = nullptr;
    QAction* miSaveAndClose = nullptr;
    QAction* miCancel = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormCreate();
    void setCell(int column, int row, const QString& text);
    QVector<pumpscript::Row> rows() const;
    QString& scriptFile();

    int rowCount_ = 1;
};

namespace scripttext {
inline const QString Mismatch = QStringLiteral("Data Mismatch ");
inline const QString SaveFilter = QStringLiteral("Script files|*.ssc|All files|*.*");
inline const QString OpenFilter = QStringLiteral("Script file (*.ssc)|*.ssc|All files|*.*");
// The file error of an unreadable or unwritable script.
QString readError(const QString& file, const QString& reason);
QString writeError(const QString& file, const QString& reason);
} // namespace scripttext

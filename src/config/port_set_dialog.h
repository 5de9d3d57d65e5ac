#pragma once

#include "config/device_data.h"
#include "link/port_list.h"

#include <QDialog>
#include <QVector>

class QComboBox;
class QDoubleSpinBox;
class QSpinBox;
class QPushButton;

// Binds the program to one instrument: reads the instrument's data file "Device9dat.dat" from
// the program's folder, lets the operator choose the serial port and the prism, and writes the
// instrument's data straight into the settings store on OK. Shown modally at start-up when no
// port is set, and from the main window. The caller owns the dialog (it is not deleted on close).
class TFPortSet : public QDialog {
    Q_OBJECT
public:
    explicit TFPortSet(QWidget* parent = nullptr);

    void CBoxCOMChange();
    void btnOkClick();

    // The program's folder, with a trailing separator.
    QString Path;
    // From the data file: the model name (line 1), the device number (line 4), the temperature
    // correction (line 12; 0 when absent) and the purge line (13).
    QString device_Name;
    QString dev;
    double tempCorr = 0.0;
    QString purge;
    // The data file was read completely; without it OK keeps only the chosen port, in memory.
    bool ok = false;

    QComboBox* CBoxCOM = nullptr;
    QComboBox* d_CBPrism = nullptr;
    QPushButton* btnOk = nullptr;
    QDoubleSpinBox* deadVolume = nullptr; // ul from the pumps to the sensor
    QSpinBox* bufferFlow = nullptr;       // ul/min of running buffer

private:
    void FormCreate();

    DeviceData data_;
    QVector<TComPrm> ports_;
};

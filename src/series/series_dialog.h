#pragma once

#include "series/concentration_series.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

// The set-up of a concentration series (Measurement, "Concentration series"): concentrations
// and their unit, the baseline, injection and dissociation times, the injection by pump and
// volume or by a pump script, the running buffer, the regeneration script between cycles, the
// channel to analyse and the folder of the cycles' files. "Open set-up" and "Save set-up" read
// and write SERIES.json files, the same files `korvane9 --series` runs.
class SeriesDialog : public QDialog {
    Q_OBJECT
public:
    explicit SeriesDialog(QWidget* parent = nullptr);

    void setSetup(const series::Setup& s);
    // The set-up as the controls hold it; unreadable concentrations are left out (accept()
    // refuses them).
    series::Setup setup() const;
    // Problems of the controls' set-up, a sentence each (also those of series::check).
    QStringList problems() const;
    // The set-up file last opened or saved here, while the controls still hold what it holds;
    // empty otherwise.
    QString setupFile() const;

    QLineEdit* concentrations = nullptr;
    QComboBox* unit = nullptr;
    QDoubleSpinBox* baseline = nullptr;
    QDoubleSpinBox* injection = nullptr;
    QDoubleSpinBox* dissociation = nullptr;
    QRadioButton* byVolume = nullptr;
    QRadioButton* byScript = nullptr;
    QComboBox* samplePump = nullptr;
    QDoubleSpinBox* volume = nullptr;
    QCheckBox* refill = nullptr;
    QLineEdit* injectionScript = nullptr;
    QPushButton* injectionBrowse = nullptr;
    QComboBox* bufferPump = nullptr;
    QSpinBox* bufferFlow = nullptr;
    QDoubleSpinBox* deadVolume = nullptr;
    QCheckBox* regenerate = nullptr;
    QLineEdit* regenerationScript = nullptr;
    QPushButton* regenerationBrowse = nullptr;
    QComboBox* regenerationPump = nullptr;
    QComboBox* channel = nullptr;
    QCheckBox* sharedRmax = nullptr;
    QCheckBox* askForSample = nullptr;
    QLineEdit* folder = nullptr;
    QPushButton* folderBrowse = nullptr;
    QPushButton* openSetup = nullptr;
    QPushButton* saveSetup = nullptr;
    QLabel* summary = nullptr;
    QDialogButtonBox* buttons = nullptr;

public slots:
    void accept() override;

private:
    void updateControls();
    void browseScript(QLineEdit* edit, const QString& title);
    void browseFolder();
    void openFile();
    void saveFile();
    std::vector<double> readConcentrations(QString* problem) const;
    QString setupFile_;
    QByteArray setupFileJson_; // what the file holds, to tell whether the controls changed
};

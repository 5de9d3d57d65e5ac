/*
 * Builds the set-up dialog of a concentration series and converts between its widgets and
 * series::Setup: setup() reads the form, and setSetup() fills it. updateControls keeps controls
 * enabled to match the chosen modes and refreshes the time estimate as the main values change.
 * accept() refuses to close while problems() finds anything. openFile and saveFile move the set-up
 * through SERIES.json and keep a JSON snapshot of the form, so setupFile() names the file only
 * while the form still matches it.
 */
#include "series/series_dialog.h"

#include "files/data_file.h"
#include "platform/file_dialog.h"
#include "platform/messages.h"
#include "series/series_command.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace {

namespace text {
const QString Caption = QStringLiteral("Concentration series");
// Description and pattern alternate, separated by "|", one pair per file kind.
const QString SetupFilter = QStringLiteral("Series set-up (*.json)|*.json|All files|*.*");
const QString ScriptFilter = QStringLiteral("Script file (*.ssc)|*.ssc|All files|*.*");
} // namespace text

// Whole seconds from 1 s up to one day (86400 s).
QDoubleSpinBox* seconds(double value) {
    auto* box = new QDoubleSpinBox;
    box->setRange(1, 86400);
    box->setDecimals(0);
    box->setSuffix(QStringLiteral(" s"));
    box->setValue(value);
    return box;
}

// Index 0 is pump 1 and index 1 is pump 2; setup() adds 1 to get the pump number.
QComboBox* pumps() {
    auto* box = new QComboBox;
    box->addItems({QStringLiteral("Pump 1"), QStringLiteral("Pump 2")});
    return box;
}

// Zero margins keep the packed widgets aligned with the single fields of the form.
QWidget* row(std::initializer_list<QWidget*> widgets) {
    auto* w = new QWidget;
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    for (QWidget* x : widgets)
        l->addWidget(x);
    return w;
}

// Uses the C locale so the decimal point is always ".", as readConcentrations expects. Six
// significant digits turn 3.16227766 into "3.16228", so a round trip through the form can shorten
// values.
QString numbers(const std::vector<double>& values) {
    QStringList out;
    for (double v : values)
        out << QLocale::c().toString(v, 'g', 6);
    return out.join(QStringLiteral(", "));
}

} // namespace

// Builds each group top to bottom. The starting values match Setup's own defaults: 60/300/600 s,
// sample pump 2, 100 ul with refill, 20 ul/min buffer.
SeriesDialog::SeriesDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(text::Caption);
    setObjectName(QStringLiteral("SeriesDialog"));
    auto* layout = new QVBoxLayout(this);

    auto* conc = new QGroupBox(QStringLiteral("Concentrations, in the order they are run"));
    auto* concLayout = new QHBoxLayout(conc);
    concentrations = new QLineEdit;
    concentrations->setPlaceholderText(QStringLiteral("for example 1, 3.16, 10, 31.6, 100"));
    unit = new QComboBox;
    unit->addItems({QStringLiteral("nM"), QStringLiteral("uM"), QStringLiteral("M")});
    concLayout->addWidget(concentrations, 1);
    concLayout->addWidget(unit);
    layout->addWidget(conc);

    auto* times = new QGroupBox(QStringLiteral("Each cycle"));
    auto* timesLayout = new QFormLayout(times);
    baseline = seconds(60);
    injection = seconds(300);
    dissociation = seconds(600);
    timesLayout->addRow(QStringLiteral("Baseline"), baseline);
    timesLayout->addRow(QStringLiteral("Injection"), injection);
    timesLayout->addRow(QStringLiteral("Dissociation"), dissociation);
    layout->addWidget(times);

    auto* inj = new QGroupBox(QStringLiteral("Injection"));
    auto* injLayout = new QFormLayout(inj);
    byVolume = new QRadioButton(QStringLiteral("Pump and volume"));
    byScript = new QRadioButton(QStringLiteral("Pump script"));
    byVolume->setChecked(true);
    samplePump = pumps();
    samplePump->setCurrentIndex(1);
    volume = new QDoubleSpinBox;
    volume->setRange(1, 100000);
    volume->setDecimals(0);
    volume->setSuffix(QStringLiteral(" ul"));
    volume->setValue(100);
    refill = new QCheckBox(QStringLiteral("Draw the volume in before each cycle"));
    refill->setChecked(true);
    injectionScript = new QLineEdit;
    injectionBrowse = new QPushButton(QStringLiteral("..."));
    injLayout->addRow(QStringLiteral("Sample pump"), samplePump);
    injLayout->addRow(byVolume, row({volume, refill}));
    injLayout->addRow(byScript, row({injectionScript, injectionBrowse}));
    layout->addWidget(inj);

    auto* buffer = new QGroupBox(QStringLiteral("Running buffer"));
    auto* bufferLayout = new QFormLayout(buffer);
    bufferPump = pumps();
    bufferFlow = new QSpinBox;
    bufferFlow->setRange(1, 10000);
    bufferFlow->setSuffix(QStringLiteral(" ul/min"));
    bufferFlow->setValue(20);
    deadVolume = new QDoubleSpinBox;
    deadVolume->setRange(0, 10000);
    deadVolume->setDecimals(1);
    deadVolume->setSuffix(QStringLiteral(" ul"));
    deadVolume->setToolTip(QStringLiteral("Volume from the pumps to the sensor: the injection "
                                          "reaches the sensor that much later"));
    bufferLayout->addRow(QStringLiteral("Buffer pump"), bufferPump);
    bufferLayout->addRow(QStringLiteral("Flow"), bufferFlow);
    bufferLayout->addRow(QStringLiteral("Dead volume"), deadVolume);
    layout->addWidget(buffer);

    auto* regen = new QGroupBox(QStringLiteral("Between cycles"));
    auto* regenLayout = new QFormLayout(regen);
    regenerate = new QCheckBox(QStringLiteral("Regeneration script"));
    regenerationScript = new QLineEdit;
    regenerationBrowse = new QPushButton(QStringLiteral("..."));
    regenerationPump = pumps();
    regenerationPump->setCurrentIndex(1);
    askForSample = new QCheckBox(QStringLiteral("Ask for each sample before its cycle"));
    regenLayout->addRow(regenerate, row({regenerationScript, regenerationBrowse}));
    regenLayout->addRow(QStringLiteral("Regeneration pump"), regenerationPump);
    regenLayout->addRow(askForSample);
    layout->addWidget(regen);

    auto* out = new QGroupBox(QStringLiteral("Analysis and files"));
    auto* outLayout = new QFormLayout(out);
    channel = new QComboBox;
    channel->addItems({QStringLiteral("Channel 1"), QStringLiteral("Channel 2"),
                       QStringLiteral("Channel 1 - channel 2")});
    sharedRmax = new QCheckBox(QStringLiteral("Shared Rmax"));
    folder = new QLineEdit;
    folderBrowse = new QPushButton(QStringLiteral("..."));
    outLayout->addRow(QStringLiteral("Analyse"), row({channel, sharedRmax}));
    outLayout->addRow(QStringLiteral("Folder"), row({folder, folderBrowse}));
    layout->addWidget(out);

    summary = new QLabel;
    summary->setWordWrap(true);
    layout->addWidget(summary);

    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Start"));
    // ActionRole buttons do not close the dialog; only Start (through accept) and Cancel do.
    openSetup = buttons->addButton(QStringLiteral("Open set-up..."), QDialogButtonBox::ActionRole);
    saveSetup = buttons->addButton(QStringLiteral("Save set-up..."), QDialogButtonBox::ActionRole);
    layout->addWidget(buttons);

    // Routes Start to the overriding accept, which checks the form before closing.
    connect(buttons, &QDialogButtonBox::accepted, this, &SeriesDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(openSetup, &QPushButton::clicked, this, &SeriesDialog::openFile);
    connect(saveSetup, &QPushButton::clicked, this, &SeriesDialog::saveFile);
    connect(injectionBrowse, &QPushButton::clicked, this,
            [this] { browseScript(injectionScript, QStringLiteral(" Injection script")); });
    connect(regenerationBrowse, &QPushButton::clicked, this,
            [this] { browseScript(regenerationScript, QStringLiteral(" Regeneration script")); });
    connect(folderBrowse, &QPushButton::clicked, this, &SeriesDialog::browseFolder);
    // The mode buttons, the concentration text and the four time and volume boxes refresh the
    // enabled state and the estimate as they change.
    for (QAbstractButton* b :
         {static_cast<QAbstractButton*>(byVolume), static_cast<QAbstractButton*>(byScript),
          static_cast<QAbstractButton*>(regenerate)})
        connect(b, &QAbstractButton::toggled, this, &SeriesDialog::updateControls);
    connect(concentrations, &QLineEdit::textChanged, this, &SeriesDialog::updateControls);
    for (QDoubleSpinBox* box : {baseline, injection, dissociation, volume})
        connect(box, &QDoubleSpinBox::valueChanged, this, &SeriesDialog::updateControls);
    // Sets the enabled state and the estimate for the defaults before the dialog is shown.
    updateControls();
}

// Splits on any run of commas, semicolons or whitespace, so "3,16" gives two values, 3 and 16, not
// 3.16. An entry that is not a finite number above zero is left out, and only the first such entry
// is reported. For "1, abc; 10" the result is {1, 10} and the problem names "abc"; the !(v > 0)
// test also rejects NaN.
std::vector<double> SeriesDialog::readConcentrations(QString* problem) const {
    std::vector<double> out;
    const QStringList items = concentrations->text().split(
        QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts);
    for (const QString& item : items) {
        bool ok = false;
        const double v = QLocale::c().toDouble(item, &ok);
        if (!ok || !std::isfinite(v) || !(v > 0)) {
            if (problem && problem->isEmpty())
                *problem = QStringLiteral("\"%1\" is not a concentration: write numbers above "
                                          "zero with \".\", separated by commas.")
                               .arg(item);
            continue;
        }
        out.push_back(v);
    }
    return out;
}

series::Setup SeriesDialog::setup() const {
    series::Setup s;
    // Bad entries are dropped without a message here; problems() reports them.
    s.concentrations = readConcentrations(nullptr);
    s.unit = unit->currentText();
    s.baselineSeconds = baseline->value();
    s.injectionSeconds = injection->value();
    s.dissociationSeconds = dissociation->value();
    s.injection =
        byScript->isChecked() ? series::InjectionMode::Script : series::InjectionMode::Volume;
    s.samplePump = samplePump->currentIndex() + 1;
    s.sampleVolume = volume->value();
    s.refill = refill->isChecked();
    s.injectionScript = injectionScript->text().trimmed();
    s.bufferPump = bufferPump->currentIndex() + 1;
    s.bufferFlow = bufferFlow->value();
    s.deadVolume = deadVolume->value();
    // An unchecked regeneration box becomes an empty script, which the set-up treats as no
    // regeneration, whatever the text field holds.
    s.regenerationScript =
        regenerate->isChecked() ? regenerationScript->text().trimmed() : QString();
    s.regenerationPump = regenerationPump->currentIndex() + 1;
    s.channel = channel->currentIndex() == 1   ? series::Channel::Two
                : channel->currentIndex() == 2 ? series::Channel::Difference
                                               : series::Channel::One;
    s.sharedRmax = sharedRmax->isChecked();
    s.askForSample = askForSample->isChecked();
    s.folder = folder->text().trimmed();
    return s;
}

void SeriesDialog::setSetup(const series::Setup& s) {
    concentrations->setText(numbers(s.concentrations));
    // A unit the combo box does not list gives -1 from findText, which falls back to the first
    // item, nM.
    unit->setCurrentIndex(std::max(0, unit->findText(s.unit)));
    baseline->setValue(s.baselineSeconds);
    injection->setValue(s.injectionSeconds);
    dissociation->setValue(s.dissociationSeconds);
    (s.injection == series::InjectionMode::Script ? byScript : byVolume)->setChecked(true);
    // Any sample or regeneration pump other than 1 shows as pump 2, and any buffer pump other than
    // 2 shows as pump 1, so out-of-range numbers land on a valid choice.
    samplePump->setCurrentIndex(s.samplePump == 1 ? 0 : 1);
    volume->setValue(s.sampleVolume);
    refill->setChecked(s.refill);
    injectionScript->setText(s.injectionScript);
    bufferPump->setCurrentIndex(s.bufferPump == 2 ? 1 : 0);
    bufferFlow->setValue(s.bufferFlow);
    deadVolume->setValue(s.deadVolume);
    // The box is checked exactly when the set-up names a regeneration script.
    regenerate->setChecked(!s.regenerationScript.isEmpty());
    regenerationScript->setText(s.regenerationScript);
    regenerationPump->setCurrentIndex(s.regenerationPump == 1 ? 0 : 1);
    channel->setCurrentIndex(s.channel == series::Channel::Two          ? 1
                             : s.channel == series::Channel::Difference ? 2
                                                                        : 0);
    sharedRmax->setChecked(s.sharedRmax);
    askForSample->setChecked(s.askForSample);
    folder->setText(s.folder);
    updateControls();
}

QString SeriesDialog::setupFile() const {
    // Compares the form's current JSON with the snapshot taken at the last open or save. Any edit
    // since then, even one undone to a different text, returns an empty name.
    return !setupFile_.isEmpty() && series::toJson(setup()) == setupFileJson_ ? setupFile_
                                                                              : QString();
}

QStringList SeriesDialog::problems() const {
    QString problem;
    // Only the first unreadable concentration is reported; it comes first in the list.
    readConcentrations(&problem);
    QStringList out;
    if (!problem.isEmpty())
        out << problem;
    // setup() would turn a checked box with an empty name into no regeneration, which check()
    // cannot see, so this case is caught here.
    if (regenerate->isChecked() && regenerationScript->text().trimmed().isEmpty())
        out << QStringLiteral("Choose the regeneration script, or leave the regeneration out.");
    out << series::check(setup());
    return out;
}

void SeriesDialog::updateControls() {
    const bool script = byScript->isChecked();
    volume->setEnabled(!script);
    refill->setEnabled(!script);
    injectionScript->setEnabled(script);
    injectionBrowse->setEnabled(script);
    regenerationScript->setEnabled(regenerate->isChecked());
    regenerationBrowse->setEnabled(regenerate->isChecked());
    regenerationPump->setEnabled(regenerate->isChecked());
    // estimateText reads the script files again on each change, so the estimate follows the files
    // as they currently stand on disk.
    summary->setText(series::estimateText(setup(), series::configuredPumps()));
}

void SeriesDialog::accept() {
    const QStringList found = problems();
    if (!found.isEmpty()) {
        // All problems appear in one message, one per line; the dialog stays open for corrections.
        platform::messageBox(found.join(QLatin1Char('\r')), platform::OkButton,
                             platform::Icon::Warning, text::Caption);
        return;
    }
    QDialog::accept();
}

void SeriesDialog::browseScript(QLineEdit* edit, const QString& title) {
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Open;
    request.title = title;
    // With no script chosen yet, the dialog opens on the *.ssc pattern rather than a file name.
    request.fileName = edit->text().isEmpty() ? QStringLiteral("*.ssc") : edit->text();
    request.filter = text::ScriptFilter;
    request.defaultExtension = QStringLiteral("ssc");
    const auto result = platform::runFileDialog(request, this);
    if (result.accepted)
        edit->setText(result.fileName);
}

void SeriesDialog::browseFolder() {
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Folder;
    request.title = QStringLiteral(" Folder of the cycles");
    request.fileName = folder->text();
    const auto result = platform::runFileDialog(request, this);
    if (result.accepted)
        folder->setText(result.fileName);
}

void SeriesDialog::openFile() {
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Open;
    request.title = QStringLiteral(" Open series set-up");
    request.fileName = QStringLiteral("*.json");
    request.filter = text::SetupFilter;
    request.defaultExtension = QStringLiteral("json");
    const auto result = platform::runFileDialog(request, this);
    if (!result.accepted)
        return;
    QFile file(result.fileName);
    // Covers a file that cannot be opened; fromJson replaces it with its own message when the text
    // is not a set-up.
    QString error = QStringLiteral("cannot be read");
    std::optional<series::Setup> s;
    if (file.open(QIODevice::ReadOnly))
        s = series::fromJson(file.readAll(), QFileInfo(result.fileName).absolutePath(), &error);
    if (!s) {
        platform::messageBox(result.fileName + QLatin1Char('\r') + error, platform::OkButton,
                             platform::Icon::Warning, text::Caption);
        return;
    }
    setSetup(*s);
    setupFile_ = result.fileName;
    // The snapshot is taken from the form after filling it, not from the file's bytes. Rounding
    // done by the form (six-digit concentrations) therefore does not make the set-up look changed.
    setupFileJson_ = series::toJson(setup());
}

void SeriesDialog::saveFile() {
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Save;
    request.title = QStringLiteral(" Save series set-up");
    request.fileName = QStringLiteral("series.json");
    request.filter = text::SetupFilter;
    request.defaultExtension = QStringLiteral("json");
    const auto result = platform::runFileDialog(request, this);
    if (!result.accepted)
        return;
    // writeFileAtomically returns an error text on failure; the file is then not remembered as the
    // set-up's file.
    if (auto error = writeFileAtomically(result.fileName, series::toJson(setup()))) {
        platform::messageBox(result.fileName + QLatin1Char('\r') + *error, platform::OkButton,
                             platform::Icon::Warning, text::Caption);
        return;
    }
    setupFile_ = result.fileName;
    // Remembers the saved file and its content, so setupFile() names it until the form changes.
    setupFileJson_ = series::toJson(setup());
}

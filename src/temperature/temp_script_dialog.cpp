/*
 * An editor dialog for temperature scripts: a three-column grid of numbered rows, filled only
 * through the time and temperature spin boxes, which write into the current row. n_string counts
 * the rows and CurrentString is the current one, both 1-based. Selecting a grid row copies its
 * cells back into the spin boxes. Saving checks every timed row for a temperature, asks for a file
 * and writes the rows as script lines, while opening reads a file into the grid. Both file dialogs
 * start from the remembered script file in monitorState(), and an accepted choice replaces it.
 */
#include "temperature/temp_script_dialog.h"

#include "platform/file_dialog.h"
#include "platform/messages.h"
#include "state/monitor_state.h"
#include "temperature/temp_script.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

namespace {

const QString kCaption = QStringLiteral("Temperature Script");
const QString kScriptFrom = QStringLiteral("Script from ");
const QString kTimeHeader = QStringLiteral("Time, sec");
const QString kTemperatureHeader = QStringLiteral("temperature, C");
const QString kTimeLabel = QStringLiteral("Time. s");
const QString kTemperatureLabel = QStringLiteral("t, C x10");
const QString kNext = QStringLiteral("&Next line");
const QString kSave = QStringLiteral("Save");
const QString kCancel = QStringLiteral("Cancel");
const QString kOpen = QStringLiteral("Open file");
const QString kOpenHint = QStringLiteral("Open script file");
const QString kMenuNext = QStringLiteral("Next Line");
const QString kMenuSaveClose = QStringLiteral("Save and Close");
const QString kMenuCancel = QStringLiteral("Cancel");
const QString kSaveFilter = QStringLiteral("Script files|*.tsc|All files|*.*");
const QString kOpenFilter = QStringLiteral("Script file (*.tsc)|*.tsc|All files|*.*");
const QString kExtension = QStringLiteral("tsc");
const QString kMismatch = QStringLiteral("Data Mismatch ");

constexpr int NumberColumn = 0;
constexpr int TimeColumn = 1;
constexpr int TemperatureColumn = 2;

// A cell read as a number, as the operator's text may be anything.
std::optional<double> number(const QString& text) {
    // The trimmed text must convert as a whole, unlike the script reader's leading-number rule, so
    // "25.0 C" is no number here.
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

platform::FileDialogResult askFile(platform::FileDialogRequest::Kind kind, const QString& filter,
                                   QWidget* parent) {
    platform::FileDialogRequest request;
    request.kind = kind;
    request.fileName = monitorState().TermScriptFile;
    request.filter = filter;
    request.defaultExtension = kExtension;
    return platform::runFileDialog(request, parent);
}

} // namespace

TTempScript::TTempScript(QWidget* parent) : QDialog(parent) {
    // The grid starts with one row. Cells are never edited in place, so the spin boxes are the
    // only way to enter values.
    strg = new QTableWidget(1, 3, this);
    strg->setHorizontalHeaderLabels({QString(), kTimeHeader, kTemperatureHeader});
    strg->setColumnWidth(NumberColumn, 20);
    strg->setColumnWidth(TimeColumn, 145);
    strg->setColumnWidth(TemperatureColumn, 120);
    strg->verticalHeader()->hide();
    strg->setEditTriggers(QAbstractItemView::NoEditTriggers);
    strg->setSelectionMode(QAbstractItemView::SingleSelection);
    // Wide enough for all three columns, the frame and a vertical scroll bar.
    strg->setMinimumWidth(20 + 145 + 120 + 2 * strg->frameWidth() +
                          strg->style()->pixelMetric(QStyle::PM_ScrollBarExtent));

    seTime = new QSpinBox(this);
    seTime->setRange(1, 10000);
    seTime->setValue(10);
    eTemper = new QSpinBox(this);
    // Tenths of a degree: 10 to 600 is 1.0 to 60.0 C, and 255 becomes the cell "25.5".
    eTemper->setRange(10, 600);
    eTemper->setValue(10);

    sbOpen1 = new QToolButton(this);
    sbOpen1->setText(kOpen);
    sbOpen1->setToolTip(kOpenHint);
    sbOpen1->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    sbOpen1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bbNext = new QPushButton(kNext, this);
    bbOk = new QPushButton(kSave, this);
    bbCancel = new QPushButton(kCancel, this);
    // Enter saves wherever the focus is; Escape moves on to a new line.
    bbNext->setAutoDefault(false);
    bbCancel->setAutoDefault(false);
    bbOk->setDefault(true);
    // Both stay disabled until a spin box changes; opening a file enables Save only.
    bbNext->setEnabled(false);
    bbOk->setEnabled(false);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->addAction(kMenuNext, this, [this] { bbNextClick(); });
    PopupMenu1->addAction(kMenuSaveClose, this, [this] { SaveAndClose1Click(); });
    PopupMenu1->addAction(kMenuCancel, this, [this] { reject(); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(mapToGlobal(pos)); });

    auto* entries = new QHBoxLayout;
    entries->addWidget(new QLabel(kTimeLabel, this));
    entries->addWidget(seTime);
    entries->addSpacing(8);
    entries->addWidget(new QLabel(kTemperatureLabel, this));
    entries->addWidget(eTemper);
    entries->addStretch(1);
    entries->addWidget(sbOpen1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(bbNext);
    buttons->addStretch(1);
    buttons->addWidget(bbOk);
    buttons->addWidget(bbCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(strg, 1);
    layout->addLayout(entries);
    layout->addLayout(buttons);

    connect(seTime, &QSpinBox::valueChanged, this, [this] { seTimeChange(); });
    connect(eTemper, &QSpinBox::valueChanged, this, [this] { eTemperChange(); });
    // A click on the time box takes its value as it stands, so that a row can get the time that
    // is already shown.
    seTime->installEventFilter(this);
    // The spin box's inner line edit receives clicks on the text itself, so it is filtered too.
    if (QLineEdit* edit = seTime->findChild<QLineEdit*>())
        edit->installEventFilter(this);
    connect(bbNext, &QPushButton::clicked, this, [this] { bbNextClick(); });
    connect(bbOk, &QPushButton::clicked, this, [this] { bbOkClick(); });
    connect(bbCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(sbOpen1, &QToolButton::clicked, this, [this] { sbOpen1Click(); });
    // The grid's 0-based row becomes the 1-based row the helpers use; a negative row is ignored.
    connect(strg, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (row >= 0)
            strgSelectCell(row + 1);
    });

    // FormCreate.
    n_string = 1;
    CurrentString = 1;
    setCell(1, NumberColumn, QStringLiteral("1"));
    setWindowTitle(kCaption);
}

// Rows here are 1-based, and a cell without an item reads as empty.
QString TTempScript::cell(int row, int column) const {
    const QTableWidgetItem* item = strg->item(row - 1, column);
    return item ? item->text() : QString();
}

void TTempScript::setCell(int row, int column, const QString& text) {
    // Rows outside the grid are ignored, and items are created on first write.
    if (row < 1 || row > strg->rowCount())
        return;
    QTableWidgetItem* item = strg->item(row - 1, column);
    if (!item) {
        item = new QTableWidgetItem;
        strg->setItem(row - 1, column, item);
    }
    item->setText(text);
}

void TTempScript::enableEntry() {
    bbNext->setEnabled(true);
    bbOk->setEnabled(true);
}

// Writes the time into the current row and enables Next and Save. This also runs on any click on
// the time box.
void TTempScript::seTimeChange() {
    l_time = seTime->value();
    setCell(CurrentString, TimeColumn, tempscript::timeCell(l_time));
    enableEntry();
}

void TTempScript::eTemperChange() {
    l_temper = eTemper->value() / 10.0;
    setCell(CurrentString, TemperatureColumn, tempscript::temperatureCell(l_temper));
    enableEntry();
}

// Moving to the new row's time cell selects it, so strgSelectCell finds empty cells and leaves the
// spin boxes as they were. The new row stays empty until a box changes or the time box is clicked.
void TTempScript::bbNextClick() {
    ++n_string;
    strg->setRowCount(n_string);
    setCell(n_string, NumberColumn, QString::number(n_string));
    strg->setCurrentCell(n_string - 1, TimeColumn);
}

// setValue clamps to the box's range and emits valueChanged only when the value differs, so the
// row is rewritten only then. For example, a cell "25" copied while the box shows another value
// comes back as "25.0".
void TTempScript::strgSelectCell(int row) {
    CurrentString = row;
    // The row's values go into the spin edits, which write them back in the editor's format; a
    // cell that does not read as a number ends the copying there.
    const auto time = number(cell(row, TimeColumn));
    if (!time)
        return;
    seTime->setValue(static_cast<int>(std::lround(*time)));
    const auto temperature = number(cell(row, TemperatureColumn));
    if (!temperature)
        return;
    eTemper->setValue(static_cast<int>(std::lround(*temperature * 10)));
}

// Covers rows 1 to n_string; buildText leaves out rows without a time.
QStringList TTempScript::scriptText() const {
    QVector<tempscript::Row> rows;
    for (int r = 1; r <= n_string; ++r)
        rows.push_back({cell(r, NumberColumn), cell(r, TimeColumn), cell(r, TemperatureColumn)});
    return tempscript::buildText(rows);
}

// Returns true only when the file was written. A missing temperature selects that cell and shows
// the mismatch message before any file dialog opens.
bool TTempScript::bbOkClick() {
    // A row saved without its temperature would switch the heater off when it runs.
    QVector<tempscript::Row> rows;
    for (int r = 1; r <= n_string; ++r)
        rows.push_back({cell(r, NumberColumn), cell(r, TimeColumn), cell(r, TemperatureColumn)});
    const int missing = tempscript::firstRowWithoutTemperature(rows);
    if (missing >= 0) {
        strg->setCurrentCell(missing, TemperatureColumn);
        platform::showMessage(kMismatch);
        return false;
    }
    const QStringList lines = scriptText();
    const platform::FileDialogResult chosen =
        askFile(platform::FileDialogRequest::Save, kSaveFilter, this);
    // A cancelled dialog saves nothing: the remembered file is not overwritten unasked.
    if (!chosen.accepted)
        return false;
    // The choice is remembered before writing, so it stays even when the write fails.
    monitorState().TermScriptFile = chosen.fileName;
    QString error;
    if (!tempscript::writeLines(chosen.fileName, lines, &error)) {
        platform::showMessage(error);
        return false;
    }
    return true;
}

// Closes only after a successful save.
void TTempScript::SaveAndClose1Click() {
    if (bbOkClick())
        accept();
}

void TTempScript::sbOpen1Click() {
    // A reference into the shared state, so an accepted choice is stored there at once.
    QString& file = monitorState().TermScriptFile;
    const platform::FileDialogResult chosen =
        askFile(platform::FileDialogRequest::Open, kOpenFilter, this);
    // Cancelled: the remembered file is read again.
    if (chosen.accepted)
        file = chosen.fileName;
    if (file.isEmpty())
        return;
    QString error;
    const auto lines = tempscript::readLines(file, &error);
    if (!lines) {
        platform::showMessage(error);
        return;
    }
    setWindowTitle(kScriptFrom + file);
    // An empty file leaves the grid with no rows, and a later Next adds row 1.
    n_string = static_cast<int>(lines->size());
    {
        // The rows are replaced as a whole; selecting cells on the way copies nothing.
        const QSignalBlocker block(strg);
        // The blocker keeps strgSelectCell from running mid-load and letting the spin boxes write
        // into rows being filled. The first row is selected explicitly once loading is done.
        strg->clearContents();
        strg->setRowCount(n_string);
        for (int i = 1; i <= n_string; ++i) {
            const tempscript::Row row = tempscript::rowFromLine(i, lines->at(i - 1));
            setCell(i, NumberColumn, row.number);
            setCell(i, TimeColumn, row.time);
            setCell(i, TemperatureColumn, row.temperature);
        }
        if (n_string > 0)
            strg->setCurrentCell(0, TimeColumn);
    }
    // Save is enabled for the loaded script, while Next stays as it was.
    bbOk->setEnabled(true);
    if (n_string > 0)
        strgSelectCell(1);
}

// Any mouse release on the time box or its line edit writes the box's current value into the
// current row, even when the value is unchanged and valueChanged would not fire.
bool TTempScript::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease)
        seTimeChange();
    return QDialog::eventFilter(watched, event);
}

// Escape never closes the dialog: it adds a row when Next is enabled and is otherwise swallowed.
void TTempScript::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (bbNext->isEnabled())
            bbNextClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

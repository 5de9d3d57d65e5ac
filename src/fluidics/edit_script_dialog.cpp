/*
 * Builds the pump script editor: a five-column grid that is never typed into, filled only through
 * the action combo and the time, speed and volume spin boxes below it. Each control writes into
 * the row that CurrentString names. Each change handler reads the other cells of that same row and
 * derives the missing value with the pumpscript helpers, so the three numbers stay consistent row
 * by row. Next line appends a row. Save runs checkRows and a one-run volume check before asking
 * for a file name and writing the checked lines. Open parses a file back into rows. Every chosen
 * file name goes into the pump settings slot of ActivePumpNum.
 */
#include "fluidics/edit_script_dialog.h"

#include "fluidics/pump_runner.h"
#include "platform/file_dialog.h"
#include "platform/messages.h"
#include "state/pump_settings.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace pumpscript;

QString scripttext::readError(const QString& file, const QString& reason) {
    return QStringLiteral("Cannot open file \"%1\". %2").arg(file, reason);
}

QString scripttext::writeError(const QString& file, const QString& reason) {
    return QStringLiteral("Cannot create file \"%1\". %2").arg(file, reason);
}

TEditScript::TEditScript(int pump, QWidget* parent)
    : QDialog(parent), ActivePumpNum(std::clamp(pump, 0, 1)) {
    FormCreate();
}

void TEditScript::FormCreate() {
    setWindowTitle(QStringLiteral("Pump %1  Edit script").arg(ActivePumpNum));

    strg = new QTableWidget(1, 5, this);
    strg->setHorizontalHeaderLabels({QString(), QStringLiteral("Action"),
                                     QStringLiteral("Time, min"), QStringLiteral("ul/min"),
                                     QStringLiteral("Volume, ul")});
    const int widths[] = {20, 100, 95, 95, 95};
    for (int c = 0; c < 5; ++c)
        strg->setColumnWidth(c, widths[c]);
    strg->verticalHeader()->hide();
    // With no edit triggers the grid cannot be typed into; every cell comes from setCell.
    strg->setEditTriggers(QAbstractItemView::NoEditTriggers);
    strg->setSelectionMode(QAbstractItemView::SingleSelection);
    // The minimum is the sum of the five column widths, 405, plus 4.
    strg->setMinimumWidth(20 + 100 + 95 * 3 + 4);
    setCell(NumberColumn, 1, QStringLiteral("1"));

    cbAction = new QComboBox(this);
    cbAction->addItems(actionNames());
    cbAction->setPlaceholderText(QStringLiteral("Action"));
    // Index -1 leaves no action selected, so the placeholder shows and cbActionChange returns
    // early until one is picked.
    cbAction->setCurrentIndex(-1);

    eTime = new QDoubleSpinBox(this);
    // The C locale keeps a point as the decimal separator whatever the system locale is.
    eTime->setLocale(QLocale::c());
    eTime->setDecimals(1);
    eTime->setRange(0, 1200);
    eTime->setSingleStep(0.5);
    eTime->setValue(1);
    eTime->setToolTip(QStringLiteral("Time, min"));

    seSpeed = new QSpinBox(this);
    seSpeed->setRange(1, 10000);
    seSpeed->setValue(10);
    seSpeed->setToolTip(QStringLiteral("ul/min"));
    // Speed and volume stay hidden until an action that uses them is chosen.
    seSpeed->hide();

    seVol = new QSpinBox(this);
    seVol->setRange(1, 10000);
    seVol->setValue(100);
    seVol->setToolTip(QStringLiteral("Volume, ul"));
    seVol->hide();

    sbOpen1 = new QToolButton(this);
    sbOpen1->setText(QStringLiteral("Open file"));
    sbOpen1->setToolTip(QStringLiteral("Open script file"));
    sbOpen1->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    sbOpen1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    bbNext = new QPushButton(QStringLiteral("&Next line"), this);
    // Next line waits for the first chosen action; Save waits for that or for an opened file.
    // Escape adds a line only once Next is enabled.
    bbNext->setEnabled(false);
    bbNext->setAutoDefault(false);
    bbOk = new QPushButton(QStringLiteral("Save"), this);
    bbOk->setEnabled(false);
    bbOk->setDefault(true);
    bbCancel = new QPushButton(QStringLiteral("Cancel"), this);
    bbCancel->setAutoDefault(false);

    miNextLine = new QAction(QStringLiteral("Next Line"), this);
    miSaveAndClose = new QAction(QStringLiteral("Save and Close"), this);
    miCancel = new QAction(QStringLiteral("Cancel"), this);
    strg->setContextMenuPolicy(Qt::ActionsContextMenu);
    strg->addActions({miNextLine, miSaveAndClose, miCancel});

    auto* controls = new QHBoxLayout;
    controls->addWidget(cbAction);
    controls->addWidget(eTime);
    controls->addWidget(seSpeed);
    controls->addWidget(seVol);
    controls->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(sbOpen1);
    buttons->addStretch();
    buttons->addWidget(bbNext);
    buttons->addWidget(bbOk);
    buttons->addWidget(bbCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(strg);
    layout->addLayout(controls);
    layout->addLayout(buttons);

    // activated fires only on the operator's choice, not on setCurrentIndex, so the index set
    // above writes nothing.
    connect(cbAction, &QComboBox::activated, this, [this] { cbActionChange(); });
    connect(eTime, &QDoubleSpinBox::valueChanged, this, [this] { eTimeChange(); });
    connect(seSpeed, &QSpinBox::valueChanged, this, [this] { seSpeedChange(); });
    connect(seVol, &QSpinBox::valueChanged, this, [this] { seVolChange(); });
    connect(bbNext, &QPushButton::clicked, this, [this] { bbNextClick(); });
    connect(bbOk, &QPushButton::clicked, this, [this] { bbOkClick(); });
    connect(bbCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(sbOpen1, &QToolButton::clicked, this, [this] { sbOpen1Click(); });
    connect(miNextLine, &QAction::triggered, this, [this] { bbNextClick(); });
    connect(miSaveAndClose, &QAction::triggered, this, [this] { saveAndClose(); });
    connect(miCancel, &QAction::triggered, this, &QDialog::reject);
    // The table counts rows from 0 and the dialog from 1. When the table reports no current cell
    // (row -1), CurrentString becomes 0 and setCell then writes nothing.
    connect(strg, &QTableWidget::currentCellChanged, this,
            [this](int row, int) { CurrentString = row + 1; });
}

QString TEditScript::cell(int column, int row) const {
    // row is 1-based; an absent item or a row outside the table gives an empty string.
    const QTableWidgetItem* item = strg->item(row - 1, column);
    return item ? item->text() : QString();
}

void TEditScript::setCell(int column, int row, const QString& text) {
    // Writes to rows outside 1..rowCount are dropped. The item is created on its first write.
    if (row < 1 || row > strg->rowCount())
        return;
    QTableWidgetItem* item = strg->item(row - 1, column);
    if (!item) {
        item = new QTableWidgetItem;
        strg->setItem(row - 1, column, item);
    }
    item->setText(text);
}

QString& TEditScript::scriptFile() {
    // Returns a reference, so assigning to it changes the stored setting itself.
    return pumpSettings().PumpScriptFile[static_cast<std::size_t>(ActivePumpNum)];
}

void TEditScript::cbActionChange() {
    l_act = cbAction->currentIndex();
    if (l_act < 0)
        return;
    bbNext->setEnabled(true);
    setCell(ActionColumn, CurrentString, cbAction->currentText());
    switch (l_act) {
    case Drain:
    case Pump:
        eTime->show();
        seSpeed->show();
        seVol->show();
        // Drain and Pump take the speed the spin box holds now.
        setCell(SpeedColumn, CurrentString, QString::number(seSpeed->value()));
        break;
    case FastDrain:
    case FastPump:
        seSpeed->hide();
        eTime->show();
        seVol->show();
        // Fast actions always run at the pump's fast speed, so the speed spin box is hidden and
        // the cell gets PumpFastSpeed.
        setCell(SpeedColumn, CurrentString, QString::number(pumpSettings().PumpFastSpeed));
        break;
    default:
        // Any other action keeps only a time; its speed and volume cells are left as they were.
        seSpeed->hide();
        seVol->hide();
        eTime->show();
        break;
    }
    bbOk->setEnabled(true);
}

// Each row's cells follow from that row's own action, time, speed and volume, never from what
// was last entered for another row.
void TEditScript::eTimeChange() {
    l_time = eTime->value();
    setCell(TimeColumn, CurrentString, minutesText(l_time));
    const auto speed = cellInteger(cell(SpeedColumn, CurrentString));
    // Without a whole-number speed in the row the volume cannot follow, so only the time is
    // written.
    if (!speed)
        return;
    const int action = actionCode(cell(ActionColumn, CurrentString));
    // Stop and Pause move nothing, so their volume is 0.
    l_vol = (action == Stop || action == Pause) ? 0 : volumeFor(*speed, l_time);
    setCell(VolumeColumn, CurrentString, QString::number(l_vol));
}

void TEditScript::seSpeedChange() {
    const int action = actionCode(cell(ActionColumn, CurrentString));
    // For a fast action the spin value is ignored and the fast speed stands.
    l_speed = (action == FastDrain || action == FastPump) ? pumpSettings().PumpFastSpeed
                                                          : seSpeed->value();
    const QString time = cell(TimeColumn, CurrentString);
    const auto minutes = readMinutes(time);
    // A time cell that holds text but no readable minutes blocks the update: neither speed nor
    // volume is written.
    if (!time.isEmpty() && !minutes)
        return;
    setCell(SpeedColumn, CurrentString, QString::number(l_speed));
    if (minutes) {
        // The row keeps its time; the volume follows.
        l_vol = (action == Stop || action == Pause) ? 0 : volumeFor(l_speed, *minutes);
        setCell(VolumeColumn, CurrentString, QString::number(l_vol));
    } else if (const auto volume = cellInteger(cell(VolumeColumn, CurrentString))) {
        // No time yet: it follows from the row's volume.
        if (const auto derived = minutesFor(*volume, l_speed)) {
            l_time = *derived;
            setCell(TimeColumn, CurrentString, minutesText(l_time));
        }
    }
}

void TEditScript::seVolChange() {
    l_vol = seVol->value();
    const auto speed = cellInteger(cell(SpeedColumn, CurrentString));
    // A volume needs the row's speed to give a time. Without one, or when minutesFor gives
    // nothing, the row stays unchanged and only l_vol holds the value.
    if (!speed)
        return;
    const auto minutes = minutesFor(l_vol, *speed);
    if (!minutes)
        return;
    l_time = *minutes;
    setCell(TimeColumn, CurrentString, minutesText(l_time));
    setCell(VolumeColumn, CurrentString, QString::number(l_vol));
}

void TEditScript::bbNextClick() {
    ++rowCount_;
    // The new row is numbered and made current. CurrentString is also set directly so the controls
    // write into it.
    strg->setRowCount(rowCount_);
    setCell(NumberColumn, rowCount_, QString::number(rowCount_));
    strg->setCurrentCell(rowCount_ - 1, ActionColumn);
    CurrentString = rowCount_;
}

QVector<Row> TEditScript::rows() const {
    QVector<Row> rows;
    for (int r = 1; r <= rowCount_; ++r)
        rows.push_back({cell(NumberColumn, r), cell(ActionColumn, r), cell(TimeColumn, r),
                        cell(SpeedColumn, r), cell(VolumeColumn, r)});
    return rows;
}

bool TEditScript::bbOkClick() {
    const QVector<Row> grid = rows();
    const Check check = checkRows(grid);
    if (!check.ok) {
        // checkRows names the offending cell, which is selected before the message is shown.
        strg->setCurrentCell(check.row, check.column);
        platform::showMessage(scripttext::Mismatch);
        return false;
    }
    // A volume beyond one run of the pump would be cut short when the script runs.
    const PumpSettings& s = pumpSettings();
    const PumpKind kind = s.PumpType == 1 ? PumpKind::Syringe : PumpKind::Peristaltic;
    // line advances only for rows with an action, so check.lines is read as holding one entry per
    // non-empty row, in grid order.
    for (int i = 0, line = 0; i < grid.size(); ++i) {
        if (grid.at(i).action.isEmpty())
            continue;
        const PumpJob job = readJob(kind, check.lines.at(line++), 0).job;
        if (beyondOneRun(kind, job, s.PumpVolPerStep, s.PumpFastSpeed)) {
            // Grid row i, not the script line, is selected, so the operator sees which volume to
            // lower.
            strg->setCurrentCell(i, VolumeColumn);
            platform::showMessage(pumptext::volumeTooLarge(largestRunVolume(s.PumpVolPerStep)));
            return false;
        }
    }
    // Memo1 takes the checked lines even when the save dialog is then cancelled.
    Memo1 = check.lines;

    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Save;
    request.fileName = scriptFile();
    request.filter = scripttext::SaveFilter;
    request.defaultExtension = QStringLiteral("ssc");
    const platform::FileDialogResult chosen = platform::runFileDialog(request, this);
    // A cancelled dialog writes nothing: the remembered file is not the operator's choice now.
    if (!chosen.accepted)
        return false;
    // The name is remembered before writing, so even after a failed write it is the next dialog's
    // default.
    scriptFile() = chosen.fileName;
    QString error;
    if (!writeFile(chosen.fileName, Memo1, &error)) {
        platform::showMessage(scripttext::writeError(chosen.fileName, error));
        return false;
    }
    return true;
}

void TEditScript::saveAndClose() {
    // The dialog closes only after a successful write; a refused check or a cancelled save keeps
    // it open.
    if (bbOkClick())
        accept();
}

void TEditScript::sbOpen1Click() {
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Open;
    request.fileName = scriptFile();
    request.filter = scripttext::OpenFilter;
    request.defaultExtension = QStringLiteral("ssc");
    const platform::FileDialogResult chosen = platform::runFileDialog(request, this);
    if (chosen.accepted) {
        // The chosen name is stored and shown in the title even if the file then cannot be read.
        scriptFile() = chosen.fileName;
        setWindowTitle(QStringLiteral("Pump %1  %2").arg(ActivePumpNum).arg(chosen.fileName));
        QStringList lines;
        QString error;
        if (!readFile(chosen.fileName, &lines, &error)) {
            platform::showMessage(scripttext::readError(chosen.fileName, error));
        } else {
            Memo1 = lines;
            // An empty file still leaves one row to fill.
            rowCount_ = std::max<int>(1, static_cast<int>(lines.size()));
            // clearContents drops every item but keeps the rows; setRowCount then fits the row
            // count to the file.
            strg->clearContents();
            strg->setRowCount(rowCount_);
            // Row 1 is numbered first so an empty file still shows a numbered row; for a non-empty
            // file the loop overwrites it.
            setCell(NumberColumn, 1, QStringLiteral("1"));
            for (int i = 0; i < lines.size(); ++i) {
                const Row r = rowFromLine(lines.at(i), i + 1);
                setCell(NumberColumn, i + 1, r.number);
                setCell(ActionColumn, i + 1, r.action);
                setCell(TimeColumn, i + 1, r.time);
                setCell(SpeedColumn, i + 1, r.speed);
                setCell(VolumeColumn, i + 1, r.volume);
            }
        }
    }
    // Save is enabled even when the dialog was cancelled or the read failed.
    bbOk->setEnabled(true);
}

void TEditScript::keyPressEvent(QKeyEvent* event) {
    // Escape adds a line, as the old editor's cancel button did; closing is the Cancel button.
    if (event->key() == Qt::Key_Escape) {
        if (bbNext->isEnabled())
            bbNextClick();
        // Accepting the event keeps QDialog from handling Escape as reject, so the dialog stays
        // open.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

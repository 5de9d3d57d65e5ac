#pragma once

#include <QWidget>

class ClickableLabel;

// The operating-time clock in a small window of its own, on top of everything. The kinetics
// window hands the clock over to it (double click on its timer label) and gets it back by a
// double click here.
class TTim : public QWidget {
    Q_OBJECT
public:
    explicit TTim(QWidget* parent = nullptr);
    ~TTim() override;

    // The main window's clock writes the operating time here while TimerWindowOn is set.
    void showTime(const QString& text);

    void FormActivate();
    void TimClick();
    void TimDblClick();

    ClickableLabel* Tim = nullptr;

signals:
    // The clock goes back to the kinetics window: its timer label is to be emptied and shown.
    void clockReturned();

protected:
    void showEvent(QShowEvent* event) override;
};

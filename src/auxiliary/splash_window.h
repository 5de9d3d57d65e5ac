#pragma once

#include <QWidget>

class QLabel;
class QTimer;

// The start splash: the device model's name over a picture for 3 s while the program comes up.
// Start-up waits until it has hidden itself (done()).
class TStartForm : public QWidget {
    Q_OBJECT
public:
    explicit TStartForm(QWidget* parent = nullptr);

    bool done() const { return done_; }

    QLabel* Image1 = nullptr; // the left strip
    QWidget* Panel2 = nullptr;
    QLabel* Image2 = nullptr; // the picture of the right panel
    QLabel* ProductName = nullptr;
    QLabel* Label1 = nullptr; // "Beta", hidden
    QTimer* Timer1 = nullptr;

signals:
    void hidden();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void Timer1Timer();
    bool done_ = false;
};

// The closing splash: the device model's name and "completion of the work", shown while the
// program shuts down.
class TFinalForm : public QWidget {
    Q_OBJECT
public:
    explicit TFinalForm(QWidget* parent = nullptr);

    QLabel* Image2 = nullptr; // the left strip
    QLabel* Image3 = nullptr; // the picture behind the name
    QLabel* ProductName = nullptr;
    QLabel* Label1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
};

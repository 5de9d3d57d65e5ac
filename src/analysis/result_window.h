#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// The small results window of the association wizard: one label with the running report. It
// stays on top of the main window and takes the size of its label.
class TResultF : public QWidget {
    Q_OBJECT
public:
    explicit TResultF(QWidget* parent = nullptr);

    // The report as the wizard keeps it: lines separated by single carriage returns.
    QString text() const { return text_; }
    void setText(const QString& text);
    void appendText(const QString& text);

    QLabel* StText = nullptr;

private:
    QString text_;
};

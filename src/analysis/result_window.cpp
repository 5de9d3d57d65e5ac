/*
 * Shows the wizard's report in a selectable plain-text label inside a tool window that stays on
 * top. text_ keeps the carriage-return form for text(). appendText goes through setText, so either
 * call refreshes both the label and the window size.
 */
#include "analysis/result_window.h"

#include <QLabel>
#include <QVBoxLayout>

TResultF::TResultF(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Results"));
    StText = new QLabel(this);
    StText->setTextFormat(Qt::PlainText);
    StText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(StText);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TResultF::setText(const QString& text) {
    text_ = text;
    // A label breaks lines only at line feeds; the report keeps carriage returns for the file.
    QString shown = text;
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    StText->setText(shown);
    // With the fixed-size layout, adjustSize makes the window fit the new text.
    adjustSize();
}

void TResultF::appendText(const QString& text) {
    setText(text_ + text);
}

#pragma once

#include <QStatusBar>
#include <QString>

#include <array>

// The main window's status bar: eight fixed-width panels from the left edge (the widths and the
// hints by position are in status_panels.h). A click reports its x position; hovering shows the
// hint of the stretch under the mouse.
class PanelStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit PanelStatusBar(QWidget* parent = nullptr);

    void setPanelText(int panel, const QString& text);
    QString panelText(int panel) const;
    // Raised bevel (a switch that is on) or lowered (the usual look).
    void setPanelRaised(int panel, bool raised);
    bool panelRaised(int panel) const;

    // Right of the panels: what runs or what ended the last run ("Series: cycle 2 of 5,
    // injection", "Run ended at 12:03:44: Operating time reached"), then a note (the lost points
    // of the last run). Empty hides either.
    void setActivity(const QString& text);
    QString activity() const { return activity_; }
    void setNote(const QString& text);
    QString note() const { return note_; }
    // What the stretch right of the panels shows: the activity and the note.
    QString message() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void clickedAt(int x);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void fitFont();

    std::array<QString, 8> texts_;
    std::array<bool, 8> raised_{};
    QString activity_;
    QString note_;
};

#pragma once

#include <QFrame>
#include <QObject>
#include <QString>

#include <functional>

class QLabel;
class QToolButton;
class QWidget;

// Pieces the pump, purge and rotary pump windows share.

// The pump-command lamp: a small shape that the link colours red while a pump command is in its
// exchange and white after every exchange. The newest lamp is the one the link colours; a lamp
// going away hands the link back to nobody.
class PumpLamp : public QFrame {
    Q_OBJECT
public:
    explicit PumpLamp(QWidget* parent = nullptr);
    ~PumpLamp() override;

    // Makes this lamp the link's pump indicator.
    void registerWithLink();
    bool busy() const { return busy_; }

private:
    void setBusy(bool busy);
    bool busy_ = false;
};

namespace pumpui {

// Sizes of the pump windows' narrow layout and of the wide one that shows the script buttons.
struct Layout {
    int group, progress, status, volumeLeft, separator, window, scriptButtonLeft;
    const char* hint;
};
inline constexpr Layout Narrow{319, 271, 313, 274, 329, 334, 300, "Show Script"};
inline constexpr Layout Wide{434, 383, 430, 386, 437, 448, 412, "Hide Script"};
inline constexpr int PumpHeight = 120; // group box and status line of one pump
inline constexpr int OnePumpHeight = 163;
inline constexpr int TwoPumpsHeight = 281;

// The tool tip of the "Vol." caption: where the volume display's number comes from.
inline const QString VolumeNote = QStringLiteral(
    "Volume from the motor steps this program has sent: Reset sets 0, each run of a set volume "
    "adds its steps; runs until Stop are not counted (the pump reports no position)");

// The volume display: a white, sunken number that zeroes on a click.
QLabel* volumeDisplay(QWidget* parent, std::function<void()> clicked);

// A checkable tool button with a standard icon and its hint.
QToolButton* toolButton(QWidget* parent, int standardPixmap, const QString& hint);

// Keeps a top-level window above the others, or lets it go, without losing it from the screen.
void setStayOnTop(QWidget* window, bool on);

// Calls clicked when the label is clicked with the left button.
void onLabelClick(QLabel* label, std::function<void()> clicked);

} // namespace pumpui

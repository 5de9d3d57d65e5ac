/*
 * Builds the small widgets the pump windows share: a lamp the link colours through a callback,
 * checkable tool buttons, a clickable volume label and a stay-on-top switch. Only one lamp is
 * registered at a time. It is held in a static guarded pointer, so a lamp's destructor can tell
 * whether it must clear the link's indicator. Label clicks are caught by an event filter that the
 * label owns.
 */
#include "fluidics/pump_parts_ui.h"

#include "link/transport.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QStyle>
#include <QToolButton>

namespace {

// The lamp the link colours now.
QPointer<PumpLamp>& currentLamp() {
    // Being a QPointer, it turns null once the registered lamp's QObject part is destroyed.
    static QPointer<PumpLamp> lamp;
    return lamp;
}

class ClickFilter : public QObject {
public:
    ClickFilter(QObject* parent, std::function<void()> clicked)
        : QObject(parent), clicked_(std::move(clicked)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            clicked_();
            // Returning true consumes the left press, so the label itself never sees it; other
            // buttons and other events pass on unchanged.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> clicked_;
};

} // namespace

PumpLamp::PumpLamp(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::Box);
    setFixedSize(12, 12);
    setAutoFillBackground(true);
    setBusy(false);
}

PumpLamp::~PumpLamp() {
    // Only the registered lamp clears the indicator, so an older lamp going away leaves the newer
    // lamp's callback in place.
    if (currentLamp() == this)
        Transport::instance().setPumpIndicator({});
}

void PumpLamp::registerWithLink() {
    currentLamp() = this;
    // The callback captures a guarded pointer, so a busy report that arrives after the lamp is
    // gone does nothing.
    QPointer<PumpLamp> self(this);
    Transport::instance().setPumpIndicator([self](bool busy) {
        if (self)
            self->setBusy(busy);
    });
}

void PumpLamp::setBusy(bool busy) {
    busy_ = busy;
    QPalette p = palette();
    p.setColor(QPalette::Window, busy ? Qt::red : Qt::white);
    setPalette(p);
}

namespace pumpui {

QToolButton* toolButton(QWidget* parent, int standardPixmap, const QString& hint) {
    auto* b = new QToolButton(parent);
    // standardPixmap is cast straight to QStyle::StandardPixmap, so callers must pass one of that
    // enum's values.
    b->setIcon(parent->style()->standardIcon(static_cast<QStyle::StandardPixmap>(standardPixmap)));
    b->setToolTip(hint);
    b->setCheckable(true);
    b->setAutoRaise(true);
    b->setFixedSize(30, 28);
    return b;
}

void setStayOnTop(QWidget* window, bool on) {
    const bool shown = window->isVisible();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (shown)
        window->show(); // changing the flags hides a window
}

void onLabelClick(QLabel* label, std::function<void()> clicked) {
    // The filter has the label as parent, so it is deleted together with the label.
    label->installEventFilter(new ClickFilter(label, std::move(clicked)));
}

QLabel* volumeDisplay(QWidget* parent, std::function<void()> clicked) {
    auto* label = new QLabel(QStringLiteral("0"), parent);
    label->setToolTip(QStringLiteral("Click for zeroize"));
    label->setAutoFillBackground(true);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette white = label->palette();
    white.setColor(QPalette::Window, Qt::white);
    label->setPalette(white);
    onLabelClick(label, std::move(clicked));
    return label;
}

} // namespace pumpui

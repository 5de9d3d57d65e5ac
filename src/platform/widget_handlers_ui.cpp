/*
 * Supplies the widget-based handlers behind the platform's message, cursor and sound hooks, and
 * installWidgetHandlers registers all three. A message request becomes a configured QMessageBox
 * through makeMessageBox, runs modally over the active window, and the clicked standard button is
 * mapped back through buttonFromStandard. Cursor requests keep a single application override
 * cursor, and wave paths play through one cached QSoundEffect per file. The cursor and sound state
 * live in function-local statics shared by every call.
 */
#include "platform/widget_handlers_ui.h"

#include "platform/sound.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QSoundEffect>
#include <QUrl>

namespace platform {
namespace {

// A request with none of the four button bits gets Ok alone, so the box always has a button to
// close it with.
QMessageBox::StandardButtons standardButtons(unsigned buttons) {
    QMessageBox::StandardButtons out;
    if (buttons & OkButton)
        out |= QMessageBox::Ok;
    if (buttons & YesButton)
        out |= QMessageBox::Yes;
    if (buttons & NoButton)
        out |= QMessageBox::No;
    if (buttons & CancelButton)
        out |= QMessageBox::Cancel;
    if (!out)
        out = QMessageBox::Ok;
    return out;
}

// Icon::None, and any value not listed, gives a box without an icon.
QMessageBox::Icon standardIcon(Icon icon) {
    switch (icon) {
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Warning:
        return QMessageBox::Warning;
    case Icon::Error:
        return QMessageBox::Critical;
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// A box closed without pressing a standard button maps to Button::None.
Button showMessageBox(const MessageRequest& request) {
    auto box = makeMessageBox(request, QApplication::activeWindow());
    box->exec();
    return buttonFromStandard(box->standardButton(box->clickedButton()));
}

// At most one override cursor of ours is on the stack, so that Default always returns to what
// the widgets themselves show.
void applyCursor(Cursor cursor) {
    // overridden records whether our cursor is on Qt's override stack: a new shape replaces the
    // top entry instead of pushing another, and Default pops only what was pushed, so repeated
    // calls never stack up.
    static bool overridden = false;
    if (cursor == Cursor::Default) {
        if (overridden)
            QGuiApplication::restoreOverrideCursor();
        overridden = false;
        return;
    }
    if (overridden) {
        QGuiApplication::changeOverrideCursor(QCursor(cursorShape(cursor)));
    } else {
        QGuiApplication::setOverrideCursor(QCursor(cursorShape(cursor)));
        overridden = true;
    }
}

// Effects are kept per file so that a sound that repeats (the point sound) is decoded once.
// A missing or unreadable file simply never plays.
void playWaveFile(const QString& path) {
    // Effects are parented to the application, so each one stays cached for the rest of the run.
    static QHash<QString, QSoundEffect*> effects;
    if (!QFileInfo::exists(path))
        return;
    QSoundEffect*& effect = effects[path];
    // A freshly set source is still loading; a play asked for meanwhile is marked pending on the
    // effect and started by this handler once the status turns Ready.
    if (!effect) {
        effect = new QSoundEffect(qApp);
        effect->setSource(QUrl::fromLocalFile(path));
        QObject::connect(effect, &QSoundEffect::statusChanged, effect, [effect] {
            if (effect->status() == QSoundEffect::Ready && effect->property("pending").toBool()) {
                effect->setProperty("pending", false);
                effect->play();
            }
        });
    }
    // An effect in the Error state is neither played nor queued and stays cached, so that path
    // stays silent from then on.
    if (effect->status() == QSoundEffect::Ready)
        effect->play();
    else if (effect->status() != QSoundEffect::Error)
        effect->setProperty("pending", true);
}

} // namespace

std::unique_ptr<QMessageBox> makeMessageBox(const MessageRequest& request, QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(request.caption.isEmpty() ? QString::fromLatin1(kApplicationTitle)
                                                  : request.caption);
    // Plain text shows markup-like characters in the message as typed.
    box->setTextFormat(Qt::PlainText);
    box->setText(request.text);
    box->setIcon(standardIcon(request.icon));
    box->setStandardButtons(standardButtons(request.buttons));
    return box;
}

// NoButton and any standard button outside these seven give Button::None.
Button buttonFromStandard(int standardButton) {
    switch (standardButton) {
    case QMessageBox::Ok:
        return Button::Ok;
    case QMessageBox::Cancel:
        return Button::Cancel;
    case QMessageBox::Yes:
        return Button::Yes;
    case QMessageBox::No:
        return Button::No;
    case QMessageBox::Abort:
        return Button::Abort;
    case QMessageBox::Retry:
        return Button::Retry;
    case QMessageBox::Ignore:
        return Button::Ignore;
    default:
        return Button::None;
    }
}

Qt::CursorShape cursorShape(Cursor cursor) {
    switch (cursor) {
    case Cursor::Busy:
        return Qt::WaitCursor;
    case Cursor::Forbidden:
        return Qt::ForbiddenCursor;
    case Cursor::SplitHorizontal:
        return Qt::SplitHCursor;
    case Cursor::SplitVertical:
        return Qt::SplitVCursor;
    case Cursor::Default:
        break;
    }
    return Qt::ArrowCursor;
}

// Replaces whatever handlers were set before; calling it again sets the same three.
void installWidgetHandlers() {
    setMessageHandler(showMessageBox);
    setCursorHandler(applyCursor);
    setWavePlayer(playWaveFile);
}

} // namespace platform

#include "auxiliary/timer_window.h"

#include "auxiliary/clickable_label_widget.h"
#include "auxiliary/notes_window.h"
#include "state/auxiliary_state.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace {

void send(QWidget* w, QEvent::Type type, Qt::MouseButtons buttons) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// What the system delivers for a double click: press, release, double click, release.
void doubleClick(QWidget* w) {
    send(w, QEvent::MouseButtonPress, Qt::LeftButton);
    send(w, QEvent::MouseButtonRelease, Qt::NoButton);
    send(w, QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(w, QEvent::MouseButtonRelease, Qt::NoButton);
}

TEST(TimerWindowTest, ShowsAtTheTopLeftWithTheClock) {
    TTim timer;
    EXPECT_EQ(auxiliaryState().Tim, &timer);
    EXPECT_EQ(timer.windowTitle(), QStringLiteral("Timer"));
    EXPECT_EQ(timer.Tim->text(), QStringLiteral("00:00"));
    EXPECT_EQ(timer.Tim->font().pixelSize(), 28);
    EXPECT_TRUE(timer.windowFlags() & Qt::WindowStaysOnTopHint);
    timer.show();
    EXPECT_EQ(timer.pos(), QPoint(20, 5));
    timer.showTime(QStringLiteral("0: 10: 05"));
    EXPECT_EQ(timer.Tim->text(), QStringLiteral("0: 10: 05"));
}

TEST(TimerWindowTest, DoubleClickGivesTheClockBack) {
    TFormNotes notes;
    TTim timer;
    int returned = 0;
    QObject::connect(&timer, &TTim::clockReturned, [&] { ++returned; });
    auxiliaryState().TimerWindowOn = true;
    timer.show();
    timer.showTime(QStringLiteral("0: 00: 42"));
    doubleClick(timer.Tim);
    EXPECT_FALSE(auxiliaryState().TimerWindowOn);
    EXPECT_EQ(returned, 1);
    EXPECT_FALSE(timer.isVisible());
    EXPECT_EQ(auxiliaryState().Tim, &timer); // closed, not destroyed
    // The double click's first click noted the time once.
    EXPECT_EQ(notes.lines(), QStringList{QStringLiteral("***Oper. time  0: 00: 42")});
}

// Without a notes window a click on the clock opens none, keeps nothing back for a later one,
// and leaves the clock and its window as they were.
TEST(TimerWindowTest, ClickWithoutNotesDoesNothing) {
    ASSERT_EQ(auxiliaryState().FormNotes, nullptr);
    auxiliaryState().TimerWindowOn = true;
    TTim timer;
    timer.show();
    timer.showTime(QStringLiteral("0: 01: 30"));
    int returned = 0;
    QObject::connect(&timer, &TTim::clockReturned, [&] { ++returned; });
    send(timer.Tim, QEvent::MouseButtonPress, Qt::LeftButton);
    send(timer.Tim, QEvent::MouseButtonRelease, Qt::NoButton);
    QCoreApplication::processEvents();

    EXPECT_EQ(auxiliaryState().FormNotes, nullptr) << "no notes window was opened";
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TFormNotes*>(w), nullptr);
    EXPECT_TRUE(timer.isVisible());
    EXPECT_EQ(timer.Tim->text(), QStringLiteral("0: 01: 30"));
    EXPECT_TRUE(auxiliaryState().TimerWindowOn);
    EXPECT_EQ(returned, 0);
    // A notes window opened afterwards starts empty: the click left no line waiting.
    TFormNotes notes;
    EXPECT_TRUE(notes.MemoIn->toPlainText().isEmpty());
    auxiliaryState().TimerWindowOn = false;
}

} // namespace

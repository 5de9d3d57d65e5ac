// The program from the keyboard: every menu opens with Alt and its letter, F10 opens the first,
// F1 the manual, and the dialogs' Tab order follows their layout.
#include "app/program_fixture.h"

#include "config/port_set_dialog.h"
#include "platform/event_pump.h"
#include "platform/messages.h"
#include "platform/open_document_ui.h"
#include "platform/print_dialog.h"
#include "series/series_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QSet>
#include <QTest>

namespace {

using platform::Button;
using platform::ScopedMessageResponder;

class KeyboardTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        startInstrument();
        storeDeviceSetUp();
        ScopedMessageResponder quiet;
        ASSERT_TRUE(startProgram({}));
        form().show();
        QApplication::setActiveWindow(&form());
        platform::pumpOnce();
    }
    void TearDown() override {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        if (app_ && app_->mainWindow() && !form().isClosing()) {
            ScopedMessageResponder yes(Button::Yes);
            closeProgram();
        }
        ProgramTest::TearDown();
    }
};

TEST_F(KeyboardTest, EveryMenuTitleHasItsOwnLetterAndKeepsItsCaption) {
    QSet<QChar> letters;
    const auto titles = form().menuBar()->actions();
    ASSERT_EQ(titles.size(), 12);
    for (QAction* title : titles) {
        QMenu* menu = title->menu();
        ASSERT_NE(menu, nullptr);
        const QString text = title->text();
        // The caption is the menu's name; only the letter is marked.
        EXPECT_EQ(QString(text).remove(QLatin1Char('&')), menu->objectName());
        const qsizetype amp = text.indexOf(QLatin1Char('&'));
        ASSERT_GE(amp, 0) << menu->objectName().toStdString();
        const QChar letter = text.at(amp + 1).toLower();
        EXPECT_FALSE(letters.contains(letter)) << "letter " << QString(letter).toStdString();
        letters.insert(letter);
    }
}

TEST_F(KeyboardTest, AltAndALetterOpensItsMenu) {
    for (const auto& [key, name] : {std::pair{Qt::Key_M, "Measurement"},
                                    std::pair{Qt::Key_F, "File"}, std::pair{Qt::Key_H, "Help"}}) {
        QTest::keyClick(&form(), key, Qt::AltModifier);
        platform::pumpOnce();
        QWidget* popup = QApplication::activePopupWidget();
        ASSERT_NE(popup, nullptr) << name;
        EXPECT_EQ(popup->objectName(), QString::fromLatin1(name));
        popup->close();
        platform::pumpOnce();
    }
    QTest::keyClick(&form(), Qt::Key_F10);
    platform::pumpOnce();
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr) << "F10";
    EXPECT_EQ(popup->objectName(), QStringLiteral("File"));
}

TEST_F(KeyboardTest, F1OpensTheManual) {
    // The manual beside the program, as the build puts it there.
    QDir().mkpath(programPath_ + QStringLiteral("doc"));
    QFile manual(programPath_ + QStringLiteral("doc/manual.html"));
    ASSERT_TRUE(manual.open(QIODevice::WriteOnly));
    manual.write("<html></html>");
    manual.close();
    platform::ScopedDocumentResponder viewer;
    ScopedMessageResponder quiet;
    QTest::keyClick(&form(), Qt::Key_F1);
    ASSERT_EQ(viewer.urls().size(), 1) << quiet.texts().join('|').toStdString();
    EXPECT_TRUE(viewer.urls()[0].toLocalFile().endsWith(QStringLiteral("doc/manual.html")));
}

// The widgets that take the focus, in the order Tab visits them, go down the dialog and, on a
// row, from left to right.
void expectReadingOrder(QWidget& dialog) {
    dialog.show();
    platform::pumpOnce();
    QList<QWidget*> chain;
    QWidget* first = dialog.nextInFocusChain();
    for (QWidget* w = first; w && chain.size() < 200; w = w->nextInFocusChain()) {
        if (w == &dialog)
            break;
        if (w->isVisibleTo(&dialog) && (w->focusPolicy() & Qt::TabFocus) &&
            !qobject_cast<QAbstractButton*>(w->parentWidget()))
            chain << w;
    }
    ASSERT_GT(chain.size(), 3);
    for (qsizetype i = 1; i < chain.size(); ++i) {
        const QRect a(chain[i - 1]->mapTo(&dialog, QPoint(0, 0)), chain[i - 1]->size());
        const QRect b(chain[i]->mapTo(&dialog, QPoint(0, 0)), chain[i]->size());
        // The next one is lower, or on the same row further right, or the start of the next
        // column (higher and further right).
        const bool sameRow = std::abs(a.center().y() - b.center().y()) < a.height() / 2 + 2;
        const bool lower = b.top() >= a.bottom() - 2;
        const bool nextColumn = b.left() >= a.right() - 2;
        EXPECT_TRUE(lower || (sameRow && b.left() >= a.left()) || nextColumn)
            << chain[i - 1]->metaObject()->className() << " at " << a.x() << "," << a.y()
            << " before " << chain[i]->metaObject()->className() << " at " << b.x() << "," << b.y();
    }
}

TEST_F(KeyboardTest, TheSeriesDialogIsTabbedInTheOrderItReads) {
    SeriesDialog dialog(&form());
    expectReadingOrder(dialog);
}

TEST_F(KeyboardTest, TheDeviceDialogIsTabbedInTheOrderItReads) {
    TFPortSet dialog(&form());
    expectReadingOrder(dialog);
}

TEST_F(KeyboardTest, ThePrintDialogIsTabbedInTheOrderItReads) {
    QPrinter printer;
    platform::PrintDialog dialog(
        printer, [](QPainter&, const QRectF&) {}, &form());
    expectReadingOrder(dialog);
}

} // namespace

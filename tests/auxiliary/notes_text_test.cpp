/*
 * Checks the pure helpers behind the notes window. These are the time-stamp and operating-time
 * line formats, the locale-dependent date and time texts, the line pitch derived from a font
 * resolution, and the split of note lines into printed pages. layoutNotePages takes a line count,
 * a pitch and a page height, and returns pages of placed lines, each with its running line index
 * and x/y position.
 */
#include "auxiliary/notes_text.h"

#include <gtest/gtest.h>

namespace {

TEST(NotesTextTest, TimeStampLine) {
    EXPECT_EQ(notesPrefixLine(QStringLiteral("01.02.24"), QStringLiteral("13:04:05"), 120),
              QStringLiteral("***  01.02.24    13:04:05   Point Number - 120"));
    // The point number always comes last after three spaces, including 0.
    EXPECT_TRUE(notesPrefixLine(QStringLiteral("d"), QStringLiteral("t"), 0)
                    .endsWith(QStringLiteral("   Point Number - 0")));
}

TEST(NotesTextTest, OperatingTimeLine) {
    EXPECT_EQ(operatingTimeNoteLine(QStringLiteral("1: 02: 03")),
              QStringLiteral("***Oper. time  1: 02: 03"));
}

TEST(NotesTextTest, DateAndTimeInTheRegionalFormat) {
    const QDate date(2024, 2, 1);
    const QTime time(13, 4, 5);
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(notesDateText(date, german), QStringLiteral("01.02.24"));
    EXPECT_EQ(notesTimeText(time, german), QStringLiteral("13:04:05"));
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(notesDateText(date, us), QStringLiteral("2/1/24"));
    // The space before PM is a narrow one in newer locale data.
    EXPECT_TRUE(notesTimeText(time, us).startsWith(QStringLiteral("1:04:05")));
    EXPECT_TRUE(notesTimeText(time, us).endsWith(QStringLiteral("PM")));
    // Seconds are shown and the time zone is not, whatever the locale.
    for (const QLocale& locale : {german, us, QLocale::c(), QLocale(QLocale::Russian)}) {
        const QString text = notesTimeText(time, locale);
        EXPECT_TRUE(text.contains(QStringLiteral("05"))) << text.toStdString();
        EXPECT_FALSE(longTimeFormat(locale).contains(QLatin1Char('t')))
            << longTimeFormat(locale).toStdString();
    }
}

TEST(NotesTextTest, LinePitchFromTheFontResolution) {
    // The pitch is the resolution divided by 16 in whole pixels, times 8 by default: 96 / 16 = 6,
    // 6 x 8 = 48.
    EXPECT_EQ(notesLinePitch(96), 48);
    EXPECT_EQ(notesLinePitch(100), 48); // 100 / 16 is 6 in whole pixels
    // 600 / 16 truncates to 37, so 37 x 8 = 296 rather than 300.
    EXPECT_EQ(notesLinePitch(600), 296);
    EXPECT_EQ(notesLinePitch(1200), 600);
    // A second argument replaces the factor 8: 1200 / 16 = 75, 75 x 10 = 750.
    EXPECT_EQ(notesLinePitch(1200, 10), 750);
}

TEST(NotesTextTest, FewerThanTwoLinesPrintNothing) {
    // A single line prints nothing, exactly like no lines at all.
    EXPECT_TRUE(layoutNotePages(0, 50, 1000).isEmpty());
    EXPECT_TRUE(layoutNotePages(1, 50, 1000).isEmpty());
}

TEST(NotesTextTest, TwoLinesOnePitchApart) {
    // The first line sits at x 100 and one pitch (50) down; the next one is a further pitch lower.
    const QList<NotePage> pages = layoutNotePages(2, 50, 1000);
    ASSERT_EQ(pages.size(), 1);
    ASSERT_EQ(pages[0].size(), 2);
    EXPECT_EQ(pages[0][0].line, 0);
    EXPECT_EQ(pages[0][0].x, 100);
    EXPECT_EQ(pages[0][0].y, 50);
    EXPECT_EQ(pages[0][1].line, 1);
    EXPECT_EQ(pages[0][1].y, 100);
}

TEST(NotesTextTest, FullPageContinuesOnTheNext) {
    // A page of 250 holds lines at 50, 100, 150 and 200: the last one ends exactly at the edge.
    const QList<NotePage> pages = layoutNotePages(9, 50, 250);
    // Four lines a page gives 4, 4 and 1 for 9 lines; each page restarts at y 50 while line
    // indices run on.
    ASSERT_EQ(pages.size(), 3);
    EXPECT_EQ(pages[0].size(), 4);
    EXPECT_EQ(pages[1].size(), 4);
    EXPECT_EQ(pages[2].size(), 1);
    EXPECT_EQ(pages[0].last().y, 200);
    EXPECT_EQ(pages[1].first().line, 4);
    EXPECT_EQ(pages[1].first().y, 50);
    EXPECT_EQ(pages[2].first().line, 8);
    int lines = 0;
    for (const NotePage& page : pages) {
        for (const PlacedNoteLine& placed : page) {
            EXPECT_EQ(placed.line, lines++);
            // Every line's bottom, y plus the pitch, stays inside the page height.
            EXPECT_LE(placed.y + 50, 250);
        }
    }
    EXPECT_EQ(lines, 9);
    // One pitch less and the fourth line no longer fits.
    EXPECT_EQ(layoutNotePages(9, 50, 249).first().size(), 3);
}

TEST(NotesTextTest, PageTooSmallStillTakesOneLineEach) {
    // A page of 60 cannot hold a line at 50 plus a pitch of 50, yet each page still takes one
    // line, so 3 lines give 3 pages.
    const QList<NotePage> pages = layoutNotePages(3, 50, 60);
    ASSERT_EQ(pages.size(), 3);
    for (const NotePage& page : pages)
        EXPECT_EQ(page.size(), 1);
}

} // namespace

#include "platform/mark_labels.h"
#include "platform/window_placement.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

using platform::placeBeside;
using platform::PlacementRoom;

// Worked by hand on a 1600 x 1000 screen: a gap of 4 pixels between windows.
struct PlaceCase {
    const char* name;
    QRect main;
    int chrome;
    QList<QRect> taken;
    QSize size;
    QPoint expected;
};

class PlaceBeside : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceBeside, OpensWhereItCoversNothing) {
    const PlaceCase& c = GetParam();
    PlacementRoom room;
    room.screen = QRect(0, 0, 1600, 1000);
    room.main = c.main;
    room.mainChromeTop = c.chrome;
    room.taken = c.taken;
    const QPoint at = placeBeside(c.size, room);
    EXPECT_EQ(at, c.expected) << c.name;
    const QRect placed(at, c.size);
    EXPECT_TRUE(room.screen.contains(placed)) << c.name;
    for (const QRect& t : c.taken)
        EXPECT_FALSE(placed.intersects(t)) << c.name;
    // Never over the main window's menus and tool bars.
    const QRect chrome(c.main.topLeft(), QSize(c.main.width(), c.chrome));
    EXPECT_FALSE(placed.intersects(chrome)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlaceBeside,
    ::testing::Values(
        // Right of a main window that leaves room: beside its top.
        PlaceCase{"right", QRect(0, 0, 1000, 800), 80, {}, QSize(300, 200), QPoint(1004, 0)},
        // A second one goes under the first.
        PlaceCase{"under the first",
                  QRect(0, 0, 1000, 800),
                  80,
                  {QRect(1004, 0, 300, 200)},
                  QSize(300, 250),
                  QPoint(1004, 204)},
        // The main window on the right half: left of it.
        PlaceCase{"left", QRect(700, 50, 900, 900), 80, {}, QSize(300, 200), QPoint(396, 50)},
        // Maximised: over its right edge, below its menus and tool bars.
        PlaceCase{"inside", QRect(0, 0, 1600, 1000), 90, {}, QSize(300, 200), QPoint(1296, 94)},
        PlaceCase{"inside, under another",
                  QRect(0, 0, 1600, 1000),
                  90,
                  {QRect(1296, 94, 300, 200)},
                  QSize(360, 120),
                  QPoint(1236, 298)}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// Labels: each character 7 pixels wide, rows 15 pixels high.
double width7(const QString& t) {
    return 7.0 * t.size();
}
QString elide7(const QString& t, double w) {
    const int n = std::max(0, static_cast<int>(w / 7.0) - 1);
    return n >= t.size() ? t : t.left(n) + QChar(0x2026);
}

TEST(MarkLabels, CloseMarksTakeRowsAndNeverCoverEachOtherOrTheKeptAreas) {
    const QRectF area(0, 0, 600, 300);
    const QList<QRectF> keep{QRectF(420, 0, 180, 45)}; // the constants at the top right
    const QList<double> xs{100, 104, 108, 112, 116, 400, 405};
    const QStringList texts{QStringLiteral("Pause"),
                            QStringLiteral("Continue"),
                            QStringLiteral("Note: buffer B in"),
                            QStringLiteral("Set point: cell 25.0 C"),
                            QStringLiteral("Inject pump 1"),
                            QStringLiteral("Injection start: 25 nM"),
                            QStringLiteral("Injection end")};
    const QList<platform::MarkLabel> labels =
        platform::layoutMarkLabels(xs, texts, area, keep, 4, 15, width7, elide7);
    ASSERT_EQ(labels.size(), xs.size());
    int whole = 0;
    for (int i = 0; i < labels.size(); ++i) {
        const QRectF& b = labels[i].box;
        if (b.isEmpty())
            continue;
        EXPECT_TRUE(area.contains(b)) << i;
        for (const QRectF& k : keep)
            EXPECT_FALSE(b.intersects(k)) << i;
        for (int j = 0; j < i; ++j)
            EXPECT_FALSE(b.intersects(labels[j].box)) << i << " and " << j;
        // Beside its own line.
        EXPECT_TRUE(std::abs(b.left() - (xs[i] + 2)) < 0.01 ||
                    std::abs(b.right() - (xs[i] - 2)) < 0.01)
            << i;
        if (labels[i].shown == texts[i])
            ++whole;
        else
            EXPECT_TRUE(labels[i].shown.endsWith(QChar(0x2026))) << i;
    }
    // Four rows take four of the five close marks whole; the far one under the constants finds
    // the fourth row below them.
    EXPECT_EQ(whole, 5);
    EXPECT_EQ(labels[5].shown, texts[5]);
    EXPECT_EQ(labels[5].box.top(), 2 + 3 * 15);
    EXPECT_EQ(labels[0].shown, texts[0]);
    EXPECT_EQ(labels[1].box.top(), 2 + 15) << "the second close mark steps down a row";
}

TEST(MarkLabels, ALabelWithoutAnyRoomIsLeftToItsLine) {
    const QRectF area(0, 0, 200, 40);
    const QList<platform::MarkLabel> labels = platform::layoutMarkLabels(
        {50, 51, 52}, {QStringLiteral("Pause"), QStringLiteral("Continue"), QStringLiteral("Note")},
        area, {}, 2, 15, width7, elide7);
    ASSERT_EQ(labels.size(), 3);
    EXPECT_FALSE(labels[0].box.isEmpty());
    EXPECT_FALSE(labels[1].box.isEmpty());
    EXPECT_TRUE(labels[2].box.isEmpty()) << "two rows are full over its line";
}

} // namespace

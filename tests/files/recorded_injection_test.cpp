#include "files/data_file.h"
#include "files/recorded_injection.h"
#include "measure/run_events.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// The injection comes from the event lines of the data file's notes side file, in seconds; the
// operator's notes around them do not matter.
TEST(RecordedInjection, ReadFromTheSideFileOfADataFile) {
    QTemporaryDir dir;
    const QString data = dir.filePath("01_10nM.sp2");
    EXPECT_FALSE(recordedInjectionOf(data).has_value()) << "no side file";
    ASSERT_FALSE(writeNotesFile(
        data, {"Concentration series, cycle 1 of 5: 10 nM",
               "***  Event  10:12:03  t= 1.2500 min  Injection start: 10 nM", "an operator's note",
               "***  Event  10:17:03  t= 6.2500 min  Injection end"}));
    const auto injection = recordedInjectionOf(data);
    ASSERT_TRUE(injection.has_value());
    EXPECT_DOUBLE_EQ(injection->start, 75.0);
    EXPECT_DOUBLE_EQ(injection->end, 375.0);

    ASSERT_FALSE(writeNotesFile(data, {"***  Event  10:12:03  t= 1.2500 min  Injection start"}));
    EXPECT_FALSE(recordedInjectionOf(data).has_value()) << "no end";
}

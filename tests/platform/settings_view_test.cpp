/*
 * Checks SettingsView, a view over an INI settings file that matches names without regard to case;
 * the file is chosen with useFile, a --settings option or an environment variable. Keys are a
 * backslash-separated section path plus a value name. Typed reads return a default for a missing
 * value and set readFailed for a value that does not parse or storage that cannot be read.
 * SettingsReader reads within one section and lists the values it had to replace by fallbacks.
 * SettingsWriter, given that list, leaves those stored values alone unless the program changed
 * them after reading.
 */
#include "platform/settings_view.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using platform::SettingsReader;
using platform::SettingsView;
using platform::SettingsWriter;

// A section path written with backslashes, as the program passes it; the stored file uses slashes,
// as the raw key in the first test shows.
const QString kDevice = QStringLiteral("Software\\Norvik\\Norvik09\\Device");

// Each test gets a fresh INI file in its own temporary folder and points SettingsView at it;
// TearDown sets an empty path again so no later test uses this file.
class SettingsViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        file_ = dir_.filePath(QStringLiteral("store.ini"));
        SettingsView::useFile(file_);
    }
    void TearDown() override { SettingsView::useFile(QString()); }

    // Raw access, with the exact (case-sensitive) key names the file holds.
    void storeRaw(const QString& key, const QVariant& value) {
        // The QSettings is written and destroyed within the call, so the value is on disk before
        // any SettingsView opens the file.
        QSettings raw(file_, QSettings::IniFormat);
        raw.setValue(key, value);
    }
    QStringList rawKeys() const { return QSettings(file_, QSettings::IniFormat).allKeys(); }
    QVariant rawValue(const QString& key) const {
        return QSettings(file_, QSettings::IniFormat).value(key);
    }
    void writeFile(const QByteArray& content) {
        QFile f(file_);
        ASSERT_TRUE(f.open(QFile::WriteOnly));
        f.write(content);
    }

    QTemporaryDir dir_;
    QString file_;
};

TEST_F(SettingsViewTest, NamesAndKeyPathsMatchWithoutRegardToCaseAndKeepTheStoredSpelling) {
    // The stored spelling differs in case from each part of kDevice and from the name asked for.
    storeRaw(QStringLiteral("software/norvik/NORVIK09/device/com PORT"), 7);
    {
        SettingsView view;
        EXPECT_EQ(view.readInteger(kDevice, QStringLiteral("COM port"), 0), 7);
        EXPECT_TRUE(view.valueExists(QStringLiteral("SOFTWARE\\Norvik\\norvik09\\DEVICE"),
                                     QStringLiteral("Com Port")));
        // Overwrites the existing 'com PORT' instead of adding a second key, which the count of 2
        // below checks.
        view.writeInteger(kDevice, QStringLiteral("COM port"), 9);
        // A new value lands in the group as stored, under the name as asked.
        view.writeString(kDevice, QStringLiteral("deviceName"), QStringLiteral("Korvane-9"));
        EXPECT_TRUE(view.sync());
    }
    const QStringList keys = rawKeys();
    // Two keys: the rewritten 'com PORT' and the new 'deviceName'.
    EXPECT_EQ(keys.size(), 2) << keys.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(rawValue(QStringLiteral("software/norvik/NORVIK09/device/com PORT")).toInt(), 9);
    EXPECT_EQ(rawValue(QStringLiteral("software/norvik/NORVIK09/device/deviceName")).toString(),
              QStringLiteral("Korvane-9"));
}

TEST_F(SettingsViewTest, TypedReadsTakeTheDefaultOnlyWhenTheValueIsMissing) {
    // The spaces around ' -7 ' are accepted; for booleans, any nonzero integer such as 2 reads
    // true.
    storeRaw(QStringLiteral("A/int"), QStringLiteral(" -7 "));
    storeRaw(QStringLiteral("A/zero"), 0);
    storeRaw(QStringLiteral("A/two"), 2);
    storeRaw(QStringLiteral("A/text"), QStringLiteral("a,b.sp1"));
    SettingsView view;
    EXPECT_EQ(view.readInteger(QStringLiteral("A"), QStringLiteral("int"), 5), -7);
    EXPECT_EQ(view.readInteger(QStringLiteral("A"), QStringLiteral("missing"), 5), 5);
    // A stored 0 must give false even though the default is true: the default applies only to a
    // missing value.
    EXPECT_FALSE(view.readBool(QStringLiteral("A"), QStringLiteral("zero"), true));
    EXPECT_TRUE(view.readBool(QStringLiteral("A"), QStringLiteral("two"), false));
    EXPECT_TRUE(view.readBool(QStringLiteral("A"), QStringLiteral("missing"), true));
    EXPECT_EQ(view.readString(QStringLiteral("A"), QStringLiteral("text"), {}),
              QStringLiteral("a,b.sp1"));
    EXPECT_EQ(view.readString(QStringLiteral("A"), QStringLiteral("missing"), QStringLiteral("d")),
              QStringLiteral("d"));
    // A missing value answered by its default does not count as a read failure.
    EXPECT_FALSE(view.readFailed());
}

TEST_F(SettingsViewTest, BooleansAreWrittenAsZeroOrOne) {
    {
        SettingsView view;
        view.writeBool(QStringLiteral("A"), QStringLiteral("on"), true);
        view.writeBool(QStringLiteral("A"), QStringLiteral("off"), false);
    }
    // The raw INI text must be the digits 1 and 0, not words.
    EXPECT_EQ(rawValue(QStringLiteral("A/on")).toString(), QStringLiteral("1"));
    EXPECT_EQ(rawValue(QStringLiteral("A/off")).toString(), QStringLiteral("0"));
}

TEST_F(SettingsViewTest, ValueThatIsNoIntegerIsAReadError) {
    // Letters, 4294967296 (2^32, one past the 32-bit unsigned range), a fraction and an empty
    // string each fail to parse, so the default 3 comes back and readFailed is set.
    const char* bad[] = {"abc", "4294967296", "1.5", ""};
    for (const char* text : bad) {
        storeRaw(QStringLiteral("A/n"), QString::fromLatin1(text));
        // A new view for each case, so readFailed starts clear each time.
        SettingsView view;
        EXPECT_EQ(view.readInteger(QStringLiteral("A"), QStringLiteral("n"), 3), 3) << text;
        EXPECT_TRUE(view.readFailed()) << text;
    }
}

TEST_F(SettingsViewTest, StorageThatCannotBeReadIsAReadErrorAndAMissingOneIsNot) {
    // The file does not exist yet: an absent store reads as empty, not as failed.
    EXPECT_FALSE(SettingsView().readFailed());

    // Content the INI reader rejects makes the whole storage unreadable.
    writeFile(QByteArray("[Software\n\x01\xff garbage", 20));
    EXPECT_TRUE(SettingsView().readFailed());

    ASSERT_TRUE(QFile::remove(file_));
    // A folder at the file's path cannot be opened as a file, and errorText then explains the
    // failure.
    ASSERT_TRUE(QDir().mkpath(file_));
    SettingsView directory;
    EXPECT_TRUE(directory.readFailed());
    EXPECT_FALSE(directory.errorText().isEmpty());
}

TEST_F(SettingsViewTest, FailedWriteIsReportedBySync) {
    // Plain text at file_ makes the path below run through a file as if it were a folder, so the
    // write cannot land.
    writeFile("not a folder");
    // This constructor takes a storage path of its own instead of the one set by useFile.
    SettingsView view(file_ + QStringLiteral("/store.ini"));
    view.writeInteger(kDevice, QStringLiteral("COM port"), 1);
    EXPECT_FALSE(view.sync());
    EXPECT_FALSE(view.errorText().isEmpty());
}

// SettingsReader keeps going after a bad value: later values are still read, and only the values
// replaced by a fallback are listed as unread.
TEST_F(SettingsViewTest, ReaderGivesTheFallbackForTheBadValueOnly) {
    storeRaw(QStringLiteral("A/first"), 1);
    storeRaw(QStringLiteral("A/bad"), QStringLiteral("x"));
    storeRaw(QStringLiteral("A/after"), 4);
    storeRaw(QStringLiteral("A/flag"), QStringLiteral("maybe"));
    SettingsView view;
    SettingsReader reader(view);
    reader.setSection(QStringLiteral("A"));
    EXPECT_EQ(reader.readInteger(QStringLiteral("first"), 0), 1);
    EXPECT_FALSE(reader.failed());
    // The third argument, 20, is what a bad value gives; the second, 2, would be given for a
    // missing one, as 7 is for 'missing' below.
    EXPECT_EQ(reader.readInteger(QStringLiteral("bad"), 2, 20), 20);
    EXPECT_TRUE(reader.failed());
    EXPECT_EQ(reader.readInteger(QStringLiteral("after"), 3), 4);
    // A string read takes the stored text as it is, so the integer 4 reads as "4".
    EXPECT_EQ(reader.readString(QStringLiteral("after"), QStringLiteral("d")), QStringLiteral("4"));
    // "maybe" is no boolean, so the default true comes back and the key is listed as unread.
    EXPECT_TRUE(reader.readBool(QStringLiteral("flag"), true));
    EXPECT_EQ(reader.readInteger(QStringLiteral("missing"), 7), 7);
    using Key = QPair<QString, QString>;
    // Missing keys are not listed; each entry is a (section, name) pair.
    EXPECT_EQ(reader.unread(), (QList<Key>{{"A", "bad"}, {"A", "flag"}}));
}

// A storage that cannot be read gives every read its fallback, and every value is unread.
TEST_F(SettingsViewTest, UnreadableStorageGivesEveryFallback) {
    ASSERT_TRUE(QDir().mkpath(file_)); // a folder where the file should be
    SettingsView view;
    ASSERT_TRUE(view.readFailed());
    SettingsReader reader(view);
    reader.setSection(QStringLiteral("A"));
    // With nothing readable, each read gives its bad-value fallback (9 here, not 0) and is listed.
    EXPECT_EQ(reader.readInteger(QStringLiteral("first"), 0, 9), 9);
    EXPECT_EQ(reader.readString(QStringLiteral("name"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(reader.unread().size(), 2);
}

// Unread values stay as stored through a write, unless the program changed them.
TEST_F(SettingsViewTest, WriterLeavesUnchangedUnreadValuesAlone) {
    storeRaw(QStringLiteral("A/bad"), QStringLiteral("x"));
    storeRaw(QStringLiteral("A/worse"), QStringLiteral("y"));
    // unreadFrom turns the reader's (section, name) list into the form SettingsWriter takes.
    SettingsWriter::Unread unread =
        SettingsWriter::unreadFrom({{QStringLiteral("A"), QStringLiteral("bad")},
                                    {QStringLiteral("a"), QStringLiteral("WORSE")}});
    {
        // What the program holds right after reading.
        SettingsWriter recorder(unread);
        // Without a view, the writer records the values the program held for the keys right after
        // reading: bad 2, worse 3.
        recorder.writeInteger(QStringLiteral("A"), QStringLiteral("bad"), 2);
        recorder.writeInteger(QStringLiteral("A"), QStringLiteral("worse"), 3);
        recorder.writeInteger(QStringLiteral("A"), QStringLiteral("good"), 5);
    }
    SettingsView view;
    SettingsWriter writer(view, unread);
    // The same 2 as recorded, so the stored "x" is kept.
    writer.writeInteger(QStringLiteral("A"), QStringLiteral("bad"), 2);   // unchanged
    // 4 differs from the recorded 3, so it replaces "y".
    writer.writeInteger(QStringLiteral("A"), QStringLiteral("worse"), 4); // changed since
    writer.writeInteger(QStringLiteral("A"), QStringLiteral("good"), 5);
    ASSERT_TRUE(view.sync());
    QSettings raw(file_, QSettings::IniFormat);
    EXPECT_EQ(raw.value(QStringLiteral("A/bad")).toString(), QStringLiteral("x"));
    EXPECT_EQ(raw.value(QStringLiteral("A/worse")).toInt(), 4);
    EXPECT_EQ(raw.value(QStringLiteral("A/good")).toInt(), 5);
}

// One case of the --settings option: the arguments given, the file named, the arguments left after
// the option is taken out, and whether an error is expected.
struct OptionCase {
    QStringList args;
    QString file;
    QStringList rest;
    bool error;
};

TEST(SettingsOption, IsTakenOutOfTheArguments) {
    // The last option wins. A missing value, a following option where the value should be, or an
    // empty value after '=' is an error: the name returned is empty, yet the option is still taken
    // out.
    const OptionCase cases[] = {
        {{"k9", "debug"}, "", {"k9", "debug"}, false},
        {{"k9", "--settings", "a.ini", "debug"}, "a.ini", {"k9", "debug"}, false},
        {{"k9", "--settings=b.ini", "x.sp1"}, "b.ini", {"k9", "x.sp1"}, false},
        {{"k9", "--settings=a.ini", "--settings", "c.ini"}, "c.ini", {"k9"}, false},
        {{"k9", "--settings"}, "", {"k9"}, true},
        {{"k9", "--settings", "--simulate"}, "", {"k9", "--simulate"}, true},
        {{"k9", "--settings="}, "", {"k9"}, true},
    };
    for (const auto& c : cases) {
        QStringList args = c.args;
        QString error;
        EXPECT_EQ(SettingsView::takeSettingsOption(args, &error), c.file)
            << c.args.join(' ').toStdString();
        EXPECT_EQ(args, c.rest) << c.args.join(' ').toStdString();
        EXPECT_EQ(!error.isEmpty(), c.error) << c.args.join(' ').toStdString();
    }
}

TEST(SettingsOption, OptionBeatsTheEnvironmentWhichBeatsTheDefault) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fromEnv = dir.filePath(QStringLiteral("env.ini"));
    const QString fromOption = dir.filePath(QStringLiteral("option.ini"));
    // The earlier value is saved and put back at the end, so the test does not change the
    // environment for later tests.
    const QByteArray saved = qgetenv("KORVANE_SETTINGS");
    qputenv("KORVANE_SETTINGS", fromEnv.toLocal8Bit());

    QStringList args{QStringLiteral("k9"), QStringLiteral("--settings"), fromOption};
    // With both option and variable set, the option's file is used, and location reports the same
    // path.
    EXPECT_TRUE(SettingsView::chooseStorage(args));
    EXPECT_EQ(SettingsView::activeFile(), fromOption);
    EXPECT_EQ(SettingsView::location(), fromOption);

    args = QStringList{QStringLiteral("k9")};
    EXPECT_TRUE(SettingsView::chooseStorage(args));
    EXPECT_EQ(SettingsView::activeFile(), fromEnv);

    qunsetenv("KORVANE_SETTINGS");
    EXPECT_TRUE(SettingsView::chooseStorage(args));
    // With neither set, no file is active, yet location still names the default storage.
    EXPECT_TRUE(SettingsView::activeFile().isEmpty());
    EXPECT_FALSE(SettingsView::location().isEmpty());

    args = QStringList{QStringLiteral("k9"), QStringLiteral("--settings")};
    QString error;
    // A --settings without a value makes chooseStorage fail with an error text.
    EXPECT_FALSE(SettingsView::chooseStorage(args, &error));
    EXPECT_FALSE(error.isEmpty());

    if (!saved.isNull())
        qputenv("KORVANE_SETTINGS", saved);
    // Puts SettingsView back on the default storage for later tests.
    SettingsView::useFile(QString());
}

} // namespace

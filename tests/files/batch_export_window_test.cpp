#include "app/launch_options.h"
#include "files/batch_export_ui.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString fixture(const char* name) {
    return QStringLiteral(KORVANE_TEST_DATA "/files/") + QLatin1String(name);
}

TEST(BatchExport, WritesPictureAndValues) {
    QTemporaryDir dir;
    QString message;
    const QString png = dir.filePath("t.png");
    ASSERT_EQ(runBatchExport(fixture("temperature.sp2"), png, {640, 360}, &message), 0)
        << message.toStdString();
    const QImage image(png);
    EXPECT_EQ(image.size(), QSize(640, 360));

    const QString svg = dir.filePath("c.svg");
    ASSERT_EQ(runBatchExport(fixture("curve.sp1"), svg, {800, 600}, &message), 0);
    QFile svgFile(svg);
    ASSERT_TRUE(svgFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(svgFile.readAll().contains("<svg"));

    const QString csv = dir.filePath("t.csv");
    ASSERT_EQ(runBatchExport(fixture("temperature.sp2"), csv, {}, &message), 0);
    QFile csvFile(csv);
    ASSERT_TRUE(csvFile.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csvFile.readAll().split('\n');
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], "time (min),channel 1 (degree),channel 2 (degree),subsidiary (V),"
                        "temperature (C)\r");
    EXPECT_EQ(lines[2], "1,72.02916666666667,72.08333333333333,0,25.2\r");
}

TEST(BatchExport, FailsWithOneLineOnFilesItCannotRead) {
    QTemporaryDir dir;
    QFile junk(dir.filePath("junk.sp2"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("spr2 garbage\r\n");
    junk.close();
    const struct {
        QString in, out;
    } cases[] = {
        {dir.filePath("none.sp2"), dir.filePath("a.png")},
        {junk.fileName(), dir.filePath("a.png")},
        {fixture("old.chg"), dir.filePath("a.csv")},
        {fixture("curve.sp1"), dir.filePath("a.gif")},
    };
    for (const auto& c : cases) {
        QString message;
        EXPECT_NE(runBatchExport(c.in, c.out, {100, 100}, &message), 0) << c.in.toStdString();
        EXPECT_FALSE(message.isEmpty());
        EXPECT_FALSE(message.contains('\n') || message.contains('\r')) << message.toStdString();
        EXPECT_FALSE(QFile::exists(c.out));
    }
}

TEST(BatchExport, LaunchOptions) {
    QStringList parameters{"--export", "a.sp2", "--to=b.png", "--size", "1200x700"};
    LaunchOptions options;
    QString error;
    ASSERT_TRUE(takeLaunchOptions(parameters, options, &error)) << error.toStdString();
    EXPECT_TRUE(parameters.isEmpty());
    EXPECT_EQ(options.exportFile, "a.sp2");
    EXPECT_EQ(options.exportTo, "b.png");
    EXPECT_EQ(options.exportWidth, 1200);
    EXPECT_EQ(options.exportHeight, 700);
    for (QStringList bad : {QStringList{"--export", "a.sp2"}, QStringList{"--to", "b.png"},
                            QStringList{"--export", "a", "--to", "b.png", "--size", "12"}}) {
        LaunchOptions o;
        EXPECT_FALSE(takeLaunchOptions(bad, o, &error)) << bad.join(' ').toStdString();
    }
}

} // namespace

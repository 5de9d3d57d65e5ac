#include "analysis/analyse_command.h"

#include "analysis/simulated_series.h"
#include "app/launch_options.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using namespace analysis;

namespace {

// The simulated concentration series, written once for all tests of this file.
class AnalyseSeries : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        files_ = new std::vector<QString>(simseries::writeSeries(series(), dir_->path()));
    }
    static void TearDownTestSuite() {
        delete files_;
        delete dir_;
    }
    static simseries::Series series() { return {}; }
    static QStringList arguments() {
        QStringList list;
        for (std::size_t i = 0; i < files_->size(); ++i)
            list << (*files_)[i] + QLatin1Char(':') +
                        QString::number(series().concentrations[i] * 1e9); // in nM
        return list;
    }
    static QString folder() { return dir_->path(); }

    static QTemporaryDir* dir_;
    static std::vector<QString>* files_;
};
QTemporaryDir* AnalyseSeries::dir_ = nullptr;
std::vector<QString>* AnalyseSeries::files_ = nullptr;

// A short "spr2" kinetics file of `points` points rising linearly.
QString writeShortKinetics(const QString& folder, const QString& name, int points) {
    auto kin = std::make_unique<KinBuffer>();
    for (int i = 1; i <= points; ++i) {
        kin->set(0, i, i);
        kin->set(1, i, i * 0.5);
    }
    KineticsFileHeader header;
    header.points = points;
    header.KinAxisTitle = QStringLiteral("degree");
    const QString file = folder + QLatin1Char('/') + name;
    EXPECT_FALSE(WriteKineticsFile(file, *kin, header));
    return file;
}

QString writeText(const QString& folder, const QString& name, const QByteArray& text) {
    const QString file = folder + QLatin1Char('/') + name;
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return file;
}

} // namespace

TEST(AnalyseInput, SplitsAtTheLastColon) {
    struct Case {
        const char* text;
        const char* file; // nullptr: refused
        double conc;
    };
    const Case cases[] = {
        {"run1.sp2:2.5", "run1.sp2", 2.5},
        {"C:\\data\\run1.sp2:1e-9", "C:\\data\\run1.sp2", 1e-9},
        {"/tmp/a:b.sp2:100", "/tmp/a:b.sp2", 100},
        {"run1.sp2", nullptr, 0},
        {"run1.sp2:", nullptr, 0},
        {":5", nullptr, 0},
        {"run1.sp2:0", nullptr, 0},
        {"run1.sp2:-3", nullptr, 0},
        {"run1.sp2:2,5", nullptr, 0},
        {"run1.sp2:nan", nullptr, 0},
        {"C:\\data\\run1.sp2", nullptr, 0}, // the drive letter's colon is no concentration
    };
    for (const Case& k : cases) {
        QString error;
        const auto input = parseAnalyseInput(QString::fromLatin1(k.text), &error);
        if (!k.file) {
            EXPECT_FALSE(input) << k.text;
            EXPECT_FALSE(error.isEmpty()) << k.text;
            continue;
        }
        ASSERT_TRUE(input) << k.text << ": " << error.toStdString();
        EXPECT_EQ(input->file, QString::fromLatin1(k.file));
        EXPECT_DOUBLE_EQ(input->concentration, k.conc);
    }
}

TEST(AnalyseOptions, DefaultsAndRefusals) {
    AnalyseOptions options;
    QString error;
    ASSERT_TRUE(analyseOptions({"a:1", "b:2"}, {}, {}, {}, {}, options, &error));
    EXPECT_EQ(options.inputs.size(), 2u);
    EXPECT_EQ(options.channel, 1);
    EXPECT_EQ(options.average, 5);
    EXPECT_FALSE(options.sharedRmax);
    ASSERT_TRUE(analyseOptions({"a:1", "b:2"}, "2", "AUTO", "30", "shared", options, &error));
    EXPECT_EQ(options.channel, 2);
    EXPECT_EQ(options.average, 30);
    EXPECT_TRUE(options.sharedRmax);

    struct Bad {
        QStringList inputs;
        QString channel, method, average, rmax;
        const char* error;
    };
    const QStringList two{"a:1", "b:2"};
    const Bad bad[] = {
        {{"a:1"}, {}, {}, {}, {}, "at least two"},
        {{"a:1", "b:2", "c:3", "d:4", "e:5", "f:6", "g:7", "h:8", "i:9"},
         {},
         {},
         {},
         {},
         "at most 8"},
        {{"a:1", "b"}, {}, {}, {}, {}, "is not FILE:CONC"},
        {two, "3", {}, {}, {}, "--channel"},
        {two, {}, "manually", {}, {}, "--method"},
        {two, {}, {}, "0", {}, "--average"},
        {two, {}, {}, "31", {}, "--average"},
        {two, {}, {}, "five", {}, "--average"},
        {two, {}, {}, {}, "some", "--rmax"},
    };
    for (const Bad& k : bad) {
        error.clear();
        EXPECT_FALSE(
            analyseOptions(k.inputs, k.channel, k.method, k.average, k.rmax, options, &error))
            << k.error;
        EXPECT_TRUE(error.contains(QString::fromLatin1(k.error))) << error.toStdString();
    }
}

TEST(AnalyseLaunchOptions, TakesTheInputsAndItsOptions) {
    QStringList parameters{"--analyse",   "a.sp2:1",  "C:\\b.sp2:2", "--channel", "2",
                           "--average=7", "--method", "auto",        "--rmax",    "shared"};
    LaunchOptions options;
    QString error;
    ASSERT_TRUE(takeLaunchOptions(parameters, options, &error)) << error.toStdString();
    EXPECT_TRUE(options.analyse);
    EXPECT_EQ(options.analyseInputs, (QStringList{"a.sp2:1", "C:\\b.sp2:2"}));
    EXPECT_EQ(options.analyseChannel, "2");
    EXPECT_EQ(options.analyseAverage, "7");
    EXPECT_EQ(options.analyseMethod, "auto");
    EXPECT_EQ(options.analyseRmax, "shared");
    EXPECT_TRUE(parameters.isEmpty());
    EXPECT_TRUE(launchUsage().contains("--analyse FILE:CONC"));

    for (QStringList bad :
         {QStringList{"--channel", "2"}, QStringList{"--analyse", "a:1", "--average"},
          QStringList{"--analyse", "a:1", "b:2", "--export", "x.sp2", "--to", "y.png"}}) {
        LaunchOptions o;
        error.clear();
        EXPECT_FALSE(takeLaunchOptions(bad, o, &error)) << bad.join(' ').toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST_F(AnalyseSeries, ReportOfTheWizardThenTheGlobalFit) {
    QLocale::setDefault(QLocale::c());
    const AnalyseCommandOutput output = analyseCommand(arguments(), {}, {}, {}, {});
    ASSERT_EQ(output.exitCode, 0) << output.err.toStdString();
    const QStringList lines = output.out.split('\n');
    ASSERT_GT(lines.size(), 12);
    for (int q = 0; q < 4; ++q) {
        EXPECT_EQ(
            lines[q],
            QStringLiteral("  Concentration #%1  loaded from file \"series_%1.sp2\"  ").arg(q + 1));
        EXPECT_TRUE(
            lines[4 + q].startsWith(QStringLiteral("  Point #%1  Concentration= ").arg(q + 1)))
            << lines[4 + q].toStdString();
    }
    EXPECT_TRUE(lines[4].contains("Concentration= 25.000    Start= "));
    EXPECT_TRUE(lines[8].isEmpty()); // the K line follows a carriage return of its own
    EXPECT_TRUE(lines[9].startsWith("  K_diss = ")) << lines[9].toStdString();
    EXPECT_FALSE(output.out.contains('\r'));
    EXPECT_TRUE(
        output.out.contains("Global fit, 1:1 binding, shared ka and kd, Rmax per kinetics"));
    EXPECT_TRUE(output.out.contains("  ka = "));
    EXPECT_TRUE(output.out.contains("chi-square = "));
    // Messages of the K_s method (if any) go to standard error, one line each.
    for (const QString& line : output.err.split('\n', Qt::SkipEmptyParts))
        EXPECT_TRUE(line.startsWith("korvane9: ")) << line.toStdString();

    // The numbers in the text are those of the analysis.
    AnalyseOptions options;
    QString error;
    ASSERT_TRUE(analyseOptions(arguments(), {}, {}, {}, {}, options, &error));
    const AnalyseOutcome outcome = runAnalyse(options);
    EXPECT_EQ(lines[9], outcome.constants.reportLine.mid(1));
    EXPECT_TRUE(output.out.contains(globalFitReport(outcome.fit)));
    // Concentrations in nM: ka comes out per nM and second.
    EXPECT_NEAR(outcome.fit.ka * 1e9 / series().ka, 1.0, 0.05);
}

TEST_F(AnalyseSeries, UnreadableInputEndsWithOneLine) {
    const QString curveExport = writeText(folder(), "curve.sp1", "     3      1200      1300\r\n");
    const QString broken = writeText(folder(), "broken.sp2",
                                     "spr2      3 0 1 0 1 min degree\r\n\r\nheader\r\n1 2 x\r\n");
    const QString good = arguments().first();
    struct Case {
        QStringList inputs;
        const char* error;
    };
    const Case cases[] = {
        {{good, folder() + "/missing.sp2:1"}, "no such file"},
        {{good, curveExport + ":1"}, "is not a kinetics file"},
        {{good, broken + ":1"}, "broken.sp2: Error read file in line #"},
        {{good, folder() + ":1"}, "no such file"},
        {{good}, "at least two"},
        {{good, "x.sp2:zero"}, "bad concentration"},
    };
    for (const Case& k : cases) {
        const AnalyseCommandOutput output = analyseCommand(k.inputs, {}, {}, {}, {});
        EXPECT_EQ(output.exitCode, 1) << k.error;
        EXPECT_TRUE(output.out.isEmpty()) << k.error;
        EXPECT_EQ(output.err.count('\n'), 1) << output.err.toStdString();
        EXPECT_TRUE(output.err.startsWith("korvane9: ")) << output.err.toStdString();
        EXPECT_TRUE(output.err.contains(QString::fromLatin1(k.error))) << output.err.toStdString();
    }
}

TEST_F(AnalyseSeries, TooShortAKineticsStopsAfterTheReportLines) {
    const QString tiny = writeShortKinetics(folder(), "tiny.sp2", 5);
    const AnalyseCommandOutput output =
        analyseCommand({arguments()[0], tiny + ":300"}, {}, {}, {}, {});
    EXPECT_EQ(output.exitCode, 3);
    EXPECT_TRUE(output.out.contains("  Point #2  Concentration= 300.000"));
    EXPECT_FALSE(output.out.contains("K_diss"));
    EXPECT_TRUE(output.err.endsWith("korvane9: Not enough of points in curve# 2\n"))
        << output.err.toStdString();
}

TEST(AnalyseCut, AKineticsLongerThanASlotIsCutAndSaysSo) {
    QTemporaryDir dir;
    const QString longFile = writeShortKinetics(dir.path(), "long.sp2", 20100);
    const QString other = writeShortKinetics(dir.path(), "other.sp2", 300);
    const AnalyseCommandOutput output =
        analyseCommand({longFile + ":1", other + ":2"}, {}, {}, {}, {});
    // The file's 20100 points give 20099 for the slot (as in the window), 99 beyond it.
    EXPECT_TRUE(output.out.startsWith(
        "  Concentration #1  cut to its first 20000 points, 99 points dropped  \n"))
        << output.out.left(200).toStdString();
}

// The built program, run as a script would run it. The binary is built with the windows; a
// build without them has nothing to run.
TEST_F(AnalyseSeries, ProgramPrintsTheAnalysisAndExitsByItsInput) {
    const QString program = QCoreApplication::applicationDirPath() + "/../bin/korvane9";
    if (!QFileInfo(program).isExecutable())
        GTEST_SKIP() << "korvane9 is not built here";
    QProcess process;
    process.setProgram(program);
    process.setArguments(QStringList{"--analyse"} << arguments() << "--average"
                                                  << "5");
    process.start();
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains("  Point #4  Concentration= ")) << out.toStdString();
    EXPECT_TRUE(out.contains("K_diss = "));
    EXPECT_TRUE(out.contains("  ka = "));

    process.setArguments({"--analyse", arguments().first(), folder() + "/missing.sp2:2"});
    process.start();
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    EXPECT_TRUE(err.contains("missing.sp2: no such file")) << err.toStdString();
}

TEST(FitInterval, FromThePointAfterTheStartInSecondsAndUnscaled) {
    AssSlot slot;
    slot.n = 10;
    for (int i = 1; i <= 10; ++i) {
        slot.t[i] = 100.0 * i;
        slot.v[i] = 36.0 * i;
    }
    struct Case {
        int start, end;
        bool tenths;
        std::size_t size;
        double firstT, firstY;
    };
    const Case cases[] = {
        {2, 10, true, 8, 30.0, 0.3},   // tenths of a second become seconds
        {2, 10, false, 8, 300.0, 0.3}, // seconds stay
        {0, 4, false, 4, 100.0, 0.1},  // a start left at 0 begins at point 1
        {3, 25, false, 7, 400.0, 0.4}, // never past the loaded points
    };
    for (const Case& k : cases) {
        slot.tenths = k.tenths;
        const FitKinetics f = fitInterval(slot, k.start, k.end, 2.0);
        ASSERT_EQ(f.t.size(), k.size) << k.start;
        ASSERT_EQ(f.y.size(), k.size);
        EXPECT_DOUBLE_EQ(f.t.front(), k.firstT);
        EXPECT_DOUBLE_EQ(f.y.front(), k.firstY);
        EXPECT_DOUBLE_EQ(f.concentration, 2.0);
    }
}

/*
 * Tests the analysis command from its argument parsing to its printed report, its JSON file and
 * its exit code. A suite fixture writes the simulated concentration series once into a temporary
 * folder and hands out FILE:CONC arguments for it. Helpers write short rising kinetics, raw text,
 * two-channel cycles and copies with notes side files. Parsing is checked at three levels: one
 * input (parseAnalyseInput), the whole argument set (analyseOptions) and the command line
 * (takeLaunchOptions). The other tests run analyseCommand, or the built program, and expect exit
 * code 0 for a good fit, 1 for unreadable input, 3 for a failed fit and 4 for an unreliable one.
 */
#include "analysis/analyse_command.h"

#include "analysis/simulated_series.h"
#include "app/launch_options.h"
#include "files/recorded_injection.h"
#include "measure/run_events.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <memory>

using namespace analysis;

namespace {

// The simulated concentration series, written once for all tests of this file.
class AnalyseSeries : public ::testing::Test {
protected:
    // Runs once before the suite's first test. The folder and the file list live on the heap
    // behind statics, so every test of the suite shares them. arguments() pairs the i-th written
    // file with the i-th concentration of the series.
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        files_ = new std::vector<QString>(simseries::writeSeries(series(), dir_->path()));
    }
    // The list goes before the folder. QTemporaryDir removes its folder, and every file written in
    // it, when it is destroyed.
    static void TearDownTestSuite() {
        delete files_;
        delete dir_;
    }
    // Every call builds the series with its default parameters, so the written files, the
    // arguments and the expected constants all come from the same values.
    static simseries::Series series() { return {}; }
    // Concentrations are held in molar and printed in nM. For example, 2.5e-8 M becomes the
    // argument "series_1.sp2:25", which the report test expects to see as "Concentration= 25.000".
    static QStringList arguments() {
        QStringList list;
        for (std::size_t i = 0; i < files_->size(); ++i)
            list << (*files_)[i] + QLatin1Char(':') +
                        QString::number(series().concentrations[i] * 1e9); // in nM
        return list;
    }
    static QString folder() { return dir_->path(); }

    // Null outside the suite; set in SetUpTestSuite and deleted in TearDownTestSuite.
    static QTemporaryDir* dir_;
    static std::vector<QString>* files_;
};
QTemporaryDir* AnalyseSeries::dir_ = nullptr;
std::vector<QString>* AnalyseSeries::files_ = nullptr;

// A short "spr2" kinetics file of `points` points rising linearly.
QString writeShortKinetics(const QString& folder, const QString& name, int points) {
    // Points are indexed from 1. The first index of set() picks the row: 0 for the time, 1 for the
    // signal. So point i has time i and value i * 0.5, e.g. point 4 is (4, 2).
    auto kin = std::make_unique<KinBuffer>();
    for (int i = 1; i <= points; ++i) {
        kin->set(0, i, i);
        kin->set(1, i, i * 0.5);
    }
    // Only the point count and the axis title are set; the rest of the header keeps its defaults.
    KineticsFileHeader header;
    header.points = points;
    header.KinAxisTitle = QStringLiteral("degree");
    const QString file = folder + QLatin1Char('/') + name;
    // The test treats a false result as a written file. Even on failure the path is returned, so
    // the caller goes on and fails on reading it.
    EXPECT_FALSE(WriteKineticsFile(file, *kin, header));
    return file;
}

// Only the inputs are set. Every option stays at the default that the options test checks.
AnalyseArguments args(const QStringList& inputs) {
    AnalyseArguments a;
    a.inputs = inputs;
    return a;
}

// Writes raw bytes, so line ends such as "\r\n" stay exactly as given. The QFile closes and
// flushes when it goes out of scope, before the caller uses the path.
QString writeText(const QString& folder, const QString& name, const QByteArray& text) {
    const QString file = folder + QLatin1Char('/') + name;
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return file;
}

} // namespace

// The file is whatever is left after the numbers: the last field, or the last three fields. So
// colons inside a Windows drive or a Unix folder name stay in the file. A null file marks an input
// that must be refused and must also leave a message.
TEST(AnalyseInput, SplitsAtTheLastColon) {
    struct Case {
        const char* text;
        const char* file; // nullptr: refused
        double conc;
        // NotGiven is tested with isnan below, so cases without times expect both injection times
        // to be left unset.
        double start = NotGiven, end = NotGiven;
    };
    // The refusals cover an end before its start, a concentration that is zero, negative,
    // comma-decimal or "nan", nothing on either side of the colon, and a path whose only colon is
    // the drive letter's.
    const Case cases[] = {
        {"run1.sp2:2.5", "run1.sp2", 2.5},
        {"C:\\data\\run1.sp2:1e-9", "C:\\data\\run1.sp2", 1e-9},
        {"/tmp/a:b.sp2:100", "/tmp/a:b.sp2", 100},
        {"run1.sp2:50:60:240", "run1.sp2", 50, 60, 240},
        {"C:\\data\\run1.sp2:50:-5.5:180", "C:\\data\\run1.sp2", 50, -5.5, 180},
        {"/tmp/a:b.sp2:100:0:180", "/tmp/a:b.sp2", 100, 0, 180},
        {"run1.sp2:50:240:60", nullptr, 0}, // the end before the start
        {"run1.sp2:0:60:240", nullptr, 0},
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
        // An ASSERT here ends the test at the first accepted case that fails, since the checks
        // after it read from the result.
        ASSERT_TRUE(input) << k.text << ": " << error.toStdString();
        EXPECT_EQ(input->file, QString::fromLatin1(k.file));
        EXPECT_DOUBLE_EQ(input->concentration, k.conc);
        // NaN never compares equal, even to itself, so unset times are checked with isnan rather
        // than EXPECT_EQ.
        if (std::isnan(k.start)) {
            EXPECT_TRUE(std::isnan(input->injectionStart)) << k.text;
            EXPECT_TRUE(std::isnan(input->injectionEnd)) << k.text;
        } else {
            EXPECT_EQ(input->injectionStart, k.start) << k.text;
            EXPECT_EQ(input->injectionEnd, k.end) << k.text;
        }
    }
}

// The same options object is filled three times: with the defaults, with every option set, and
// with a table. Each pass also checks that what it reads replaces what the pass before left, e.g.
// table turning true.
TEST(AnalyseOptions, DefaultsAndRefusals) {
    AnalyseOptions options;
    QString error;
    AnalyseArguments a;
    a.inputs = QStringList{"a:1", "b:2"};
    ASSERT_TRUE(analyseOptions(a, options, &error)) << error.toStdString();
    EXPECT_EQ(options.inputs.size(), 2u);
    EXPECT_EQ(options.channel, 1);
    EXPECT_FALSE(options.difference);
    EXPECT_EQ(options.average, 5);
    EXPECT_FALSE(options.sharedRmax);
    EXPECT_TRUE(options.bulk);
    EXPECT_EQ(options.concUnit, "nM");
    EXPECT_EQ(options.unitInMolar, 1e-9);
    EXPECT_FALSE(options.table);
    // With no START:END and no --injection, the times stay NaN.
    EXPECT_TRUE(std::isnan(options.inputs[0].injectionStart));

    // Comma operators put several assignments on one line. "AUTO" is accepted here and "auto" in
    // the launch test, so the method is read in either case.
    a.channel = "1-2", a.method = "AUTO", a.average = "30", a.rmax = "shared", a.bulk = "off";
    a.concUnit = "uM", a.injection = "10:190", a.plot = "fit.svg", a.json = "fit.json";
    a.blank = "zero.sp2";
    a.inputs = QStringList{"a:1", "b:2:0:180"};
    ASSERT_TRUE(analyseOptions(a, options, &error)) << error.toStdString();
    EXPECT_TRUE(options.difference);
    EXPECT_EQ(options.average, 30);
    EXPECT_TRUE(options.sharedRmax);
    EXPECT_FALSE(options.bulk);
    EXPECT_EQ(options.unitInMolar, 1e-6);
    EXPECT_EQ(options.inputs[0].injectionStart, 10); // --injection for those without their own
    EXPECT_EQ(options.inputs[0].injectionEnd, 190);
    EXPECT_EQ(options.inputs[1].injectionStart, 0);
    EXPECT_EQ(options.plot, "fit.svg");
    EXPECT_EQ(options.json, "fit.json");
    EXPECT_EQ(options.blank, "zero.sp2");

    // A table: its curves in column order, "-" skipping one.
    AnalyseArguments t;
    // Each entry's position in --conc, counted from 0, gives its curve number. "-" at position 0
    // skips a curve, so 100 lands on curve 1. An entry may carry its own START:END, as 200:5:185
    // does, and a space after a comma is accepted.
    t.inputs = QStringList{"table.txt"};
    t.conc = "-,100,200:5:185, 400";
    ASSERT_TRUE(analyseOptions(t, options, &error)) << error.toStdString();
    EXPECT_TRUE(options.table);
    ASSERT_EQ(options.inputs.size(), 3u);
    EXPECT_EQ(options.inputs[0].curve, 1);
    EXPECT_EQ(options.inputs[0].concentration, 100);
    EXPECT_EQ(options.inputs[1].curve, 2);
    EXPECT_EQ(options.inputs[1].injectionStart, 5);
    EXPECT_EQ(options.inputs[2].curve, 3);
    // Every input read from a table keeps the table's path as its file.
    EXPECT_EQ(options.inputs[2].file, "table.txt");

    struct Bad {
        AnalyseArguments a;
        const char* error;
    };
    const QStringList two{"a:1", "b:2"};
    // Starts each bad set from two valid inputs and applies one change, so each refusal below
    // comes from that change alone.
    const auto with = [&](auto set) {
        AnalyseArguments b;
        b.inputs = two;
        set(b);
        return b;
    };
    // Each bad set is paired with a piece of the message it must produce. An average of 0 or 31 is
    // refused while 30 passes above. A channel other than 1 or 1-2 is refused, and channel 2 is
    // refused for a table as well. --conc is refused beside file inputs, and a table --conc must
    // name at least one curve.
    const Bad bad[] = {
        {with([](AnalyseArguments& b) { b.inputs.clear(); }), "needs FILE:CONC"},
        {with([](AnalyseArguments& b) {
             b.inputs = QStringList{"a:1", "b:2", "c:3", "d:4", "e:5", "f:6", "g:7", "h:8", "i:9"};
         }),
         "at most 8"},
        {with([](AnalyseArguments& b) {
             b.inputs = QStringList{"a:1", "b"};
         }),
         "is not FILE:CONC"},
        {with([](AnalyseArguments& b) { b.channel = "3"; }), "--channel"},
        {with([](AnalyseArguments& b) { b.method = "manually"; }), "--method"},
        {with([](AnalyseArguments& b) { b.average = "0"; }), "--average"},
        {with([](AnalyseArguments& b) { b.average = "31"; }), "--average"},
        {with([](AnalyseArguments& b) { b.average = "five"; }), "--average"},
        {with([](AnalyseArguments& b) { b.rmax = "some"; }), "--rmax"},
        {with([](AnalyseArguments& b) { b.bulk = "yes"; }), "--bulk"},
        {with([](AnalyseArguments& b) { b.concUnit = "mM"; }), "--conc-unit"},
        {with([](AnalyseArguments& b) { b.injection = "180:0"; }), "--injection"},
        {with([](AnalyseArguments& b) { b.injection = "0"; }), "--injection"},
        {with([](AnalyseArguments& b) { b.plot = "fit.bmp"; }), "--plot"},
        {with([](AnalyseArguments& b) { b.conc = "1,2"; }), "exactly one table"},
        {with([](AnalyseArguments& b) {
             b.inputs = QStringList{"t.txt"};
             b.conc = "-,-";
         }),
         "names no curve"},
        {with([](AnalyseArguments& b) {
             b.inputs = QStringList{"t.txt"};
             b.conc = "1,x";
         }),
         "--conc"},
        {with([](AnalyseArguments& b) {
             b.inputs = QStringList{"t.txt"};
             b.conc = "1,2";
             b.channel = "2";
         }),
         "not to a table"},
    };
    // error is cleared first, so a message left by an earlier case cannot satisfy contains().
    for (const Bad& k : bad) {
        error.clear();
        EXPECT_FALSE(analyseOptions(k.a, options, &error)) << k.error;
        EXPECT_TRUE(error.contains(QString::fromLatin1(k.error))) << error.toStdString();
    }
}

// Options are taken as "--name value" or "--name=value". Inputs after --analyse are taken until
// the next option, Windows paths included. The values are kept as raw strings, for analyseOptions
// to check later, and the parameters list is left empty.
TEST(AnalyseLaunchOptions, TakesTheInputsAndItsOptions) {
    QStringList parameters{
        "--analyse", "a.sp2:1", "C:\\b.sp2:2",  "--channel", "1-2",    "--average=7", "--method",
        "auto",      "--rmax",  "shared",       "--bulk",    "off",    "--conc-unit", "uM",
        "--blank",   "z.sp2",   "--plot=f.png", "--json",    "f.json", "--injection", "0:180"};
    LaunchOptions options;
    QString error;
    ASSERT_TRUE(takeLaunchOptions(parameters, options, &error)) << error.toStdString();
    EXPECT_TRUE(options.analyse);
    EXPECT_EQ(options.analyseInputs, (QStringList{"a.sp2:1", "C:\\b.sp2:2"}));
    EXPECT_EQ(options.analyseChannel, "1-2");
    EXPECT_EQ(options.analyseAverage, "7");
    EXPECT_EQ(options.analyseMethod, "auto");
    EXPECT_EQ(options.analyseRmax, "shared");
    EXPECT_EQ(options.analyseBulk, "off");
    EXPECT_EQ(options.analyseConcUnit, "uM");
    EXPECT_EQ(options.analyseBlank, "z.sp2");
    EXPECT_EQ(options.analysePlot, "f.png");
    EXPECT_EQ(options.analyseJson, "f.json");
    EXPECT_EQ(options.analyseInjection, "0:180");
    EXPECT_TRUE(parameters.isEmpty());
    EXPECT_TRUE(launchUsage().contains("--analyse FILE:CONC[:START:END]"));
    EXPECT_TRUE(launchUsage().contains("--analyse TABLE --conc"));

    QStringList table{"--analyse", "t.txt", "--conc", "-,1,2"};
    LaunchOptions t;
    ASSERT_TRUE(takeLaunchOptions(table, t, &error)) << error.toStdString();
    EXPECT_EQ(t.analyseInputs, QStringList{"t.txt"});
    EXPECT_EQ(t.analyseConc, "-,1,2");

    // Refused are analysis options without --analyse, an --analyse whose last option lacks its
    // value, and --analyse combined with --export.
    for (QStringList bad :
         {QStringList{"--channel", "2"}, QStringList{"--conc", "1,2"},
          QStringList{"--analyse", "a:1", "--average"},
          QStringList{"--analyse", "a:1", "b:2", "--export", "x.sp2", "--to", "y.png"}}) {
        LaunchOptions o;
        error.clear();
        EXPECT_FALSE(takeLaunchOptions(bad, o, &error)) << bad.join(' ').toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST_F(AnalyseSeries, ReportOfTheWizardThenTheGlobalFit) {
    // The C locale makes numbers print with a decimal point, as the expected strings below assume.
    QLocale::setDefault(QLocale::c());
    const AnalyseCommandOutput output = analyseCommand(args(arguments()));
    ASSERT_EQ(output.exitCode, 0) << output.err.toStdString();
    // The expected layout is four "Concentration #" lines, four "Point #" lines, an empty line,
    // the K_diss line, and then the global fit report ending in its status.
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
    // The carriage return before the K line comes out as a newline: no '\r' is left anywhere in
    // the output.
    EXPECT_FALSE(output.out.contains('\r'));
    EXPECT_TRUE(output.out.contains("Global fit, 1:1 binding of whole cycles, shared ka and kd, "
                                    "Rmax per curve, bulk step on:"));
    EXPECT_TRUE(output.out.contains("  ka = "));
    EXPECT_TRUE(output.out.contains("chi-square = "));
    EXPECT_TRUE(output.out.endsWith("  status: ok\n")) << output.out.toStdString();
    // Messages of the K_s method (if any) go to standard error, one line each.
    for (const QString& line : output.err.split('\n', Qt::SkipEmptyParts))
        EXPECT_TRUE(line.startsWith("korvane9: ")) << line.toStdString();

    // The numbers in the text are those of the analysis.
    AnalyseOptions options;
    QString error;
    // The same arguments, run through analyseOptions and runAnalyse, must give the numbers the
    // command printed. The printed K line is reportLine without its first character, hence mid(1).
    ASSERT_TRUE(analyseOptions(args(arguments()), options, &error));
    const AnalyseOutcome outcome = runAnalyse(options);
    EXPECT_EQ(lines[9], outcome.constants.reportLine.mid(1));
    EXPECT_TRUE(output.out.contains(globalFitReport(outcome.fit, "nM", 1e-9)));
    // Concentrations given in nM: ka still comes out per M and second. The recording ends with
    // the injection, and the injection found for each curve says so.
    EXPECT_NEAR(outcome.fit.ka / series().ka, 1.0, 0.05);
    for (const FitCurve& c : outcome.fit.curves) {
        EXPECT_TRUE(c.detected);
        // Each detected start must lie within 2 s of the end of the simulated baseline.
        EXPECT_NEAR(c.injectionStart, series().baselineSeconds, 2.0);
        EXPECT_GT(c.injectionEnd, c.t.back()); // all of it inside the injection
    }
}

// Each case pairs a good input with one bad one. The command stops before any report: exit 1,
// empty standard output and exactly one error line, prefixed with the program's name.
TEST_F(AnalyseSeries, UnreadableInputEndsWithOneLine) {
    // One short data line with no kinetics header: a file that exists but is not a kinetics file.
    const QString curveExport = writeText(folder(), "curve.sp1", "     3      1200      1300\r\n");
    // The header line reads well, but its data line holds a non-number "x", so the message names
    // the file and the line.
    const QString broken = writeText(folder(), "broken.sp2",
                                     "spr2      3 0 1 0 1 min degree\r\n\r\nheader\r\n1 2 x\r\n");
    const QString good = arguments().first();
    struct Case {
        QStringList inputs;
        const char* error;
    };
    // A folder given as the file reports "no such file", just as a missing file does.
    const Case cases[] = {
        {{good, folder() + "/missing.sp2:1"}, "no such file"},
        {{good, curveExport + ":1"}, "is not a kinetics file"},
        {{good, broken + ":1"}, "broken.sp2: Error read file in line #"},
        {{good, folder() + ":1"}, "no such file"},
        {{good, "x.sp2:zero"}, "bad concentration"},
    };
    for (const Case& k : cases) {
        const AnalyseCommandOutput output = analyseCommand(args(k.inputs));
        EXPECT_EQ(output.exitCode, 1) << k.error;
        EXPECT_TRUE(output.out.isEmpty()) << k.error;
        EXPECT_EQ(output.err.count('\n'), 1) << output.err.toStdString();
        EXPECT_TRUE(output.err.startsWith("korvane9: ")) << output.err.toStdString();
        EXPECT_TRUE(output.err.contains(QString::fromLatin1(k.error))) << output.err.toStdString();
    }
}

// The wizard's report fails on a kinetics too short for its rates; the global fit runs all the
// same and says why it fails in turn (no injection in five points, and one curve is too few).
TEST_F(AnalyseSeries, TooShortAKineticsNoLongerStopsTheGlobalFit) {
    // Five points rising by 0.5 each: too few for the wizard's rates, and the only usable curve
    // besides the first.
    const QString tiny = writeShortKinetics(folder(), "tiny.sp2", 5);
    // The first series file beside the short one at 300 nM. The command exits with 3, the code of
    // a failed fit, yet still prints both reports.
    const AnalyseCommandOutput output = analyseCommand(args({arguments()[0], tiny + ":300"}));
    EXPECT_EQ(output.exitCode, 3);
    EXPECT_TRUE(output.out.contains("  Point #2  Concentration= 300.000"));
    EXPECT_FALSE(output.out.contains("K_diss = "));
    EXPECT_TRUE(output.out.contains("  (K_ass and K_diss not computed)"));
    EXPECT_TRUE(output.out.contains("Global fit, 1:1 binding of whole cycles"));
    EXPECT_TRUE(output.out.contains("  status: failed ("));
    EXPECT_TRUE(output.err.startsWith("korvane9: Not enough of points in curve# 2\n"))
        << output.err.toStdString();
    EXPECT_TRUE(output.err.contains("korvane9: the global fit failed: "))
        << output.err.toStdString();
    EXPECT_EQ(output.fit.status, FitStatus::Failed);
}

TEST(AnalyseCut, AKineticsLongerThanASlotIsCutAndSaysSo) {
    QTemporaryDir dir;
    // 20100 points is more than one slot holds, so the first input is cut. The second, of 300
    // points, is not.
    const QString longFile = writeShortKinetics(dir.path(), "long.sp2", 20100);
    const QString other = writeShortKinetics(dir.path(), "other.sp2", 300);
    const AnalyseCommandOutput output = analyseCommand(args({longFile + ":1", other + ":2"}));
    // The file's 20100 points give 20099 for the slot (as in the window), 99 beyond it.
    EXPECT_TRUE(output.out.startsWith(
        "  Concentration #1  cut to its first 20000 points, 99 points dropped  \n"))
        << output.out.left(200).toStdString();
}

// The built program, run as a script would run it. The binary is built with the windows; a
// build without them has nothing to run.
TEST_F(AnalyseSeries, ProgramPrintsTheAnalysisAndExitsByItsInput) {
    // The program is looked for in ../bin beside the test binary's folder.
    const QString program = QCoreApplication::applicationDirPath() + "/../bin/korvane9";
    if (!QFileInfo(program).isExecutable())
        GTEST_SKIP() << "korvane9 is not built here";
    QProcess process;
    process.setProgram(program);
    const QString png = folder() + "/fit.png", json = folder() + "/fit.json";
    // The same series as the in-process test, with the plot and JSON written into the suite's
    // folder.
    process.setArguments(QStringList{"--analyse"} << arguments() << "--average"
                                                  << "5"
                                                  << "--plot" << png << "--json" << json);
    process.start();
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains("  Point #4  Concentration= ")) << out.toStdString();
    EXPECT_TRUE(out.contains("K_diss = "));
    EXPECT_TRUE(out.contains("  ka = "));
    EXPECT_TRUE(out.contains("  status: ok"));
    QFile picture(png);
    ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
    // A PNG file opens with the byte 0x89 followed by "PNG".
    EXPECT_TRUE(picture.read(8).startsWith("\x89PNG"));
    QFile result(json);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(result.readAll()).object()["status"].toString(), "ok");

    // Unreliable: the injection given far too late on every curve; the result is printed.
    QStringList late;
    for (const QString& a : arguments())
        late << a + ":150:360";
    // Every input gets START:END 150:360, which moves the injection well past where the series
    // puts it. The program prints the fit and exits with 4, the code of an unreliable one.
    process.setArguments(QStringList{"--analyse"} << late);
    process.start();
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 4) << process.readAllStandardOutput().toStdString();
    EXPECT_TRUE(process.readAllStandardOutput().contains("  status: unreliable ("));

    // An unreadable second input: exit 1, nothing on standard output, and the error names the
    // missing file.
    process.setArguments({"--analyse", arguments().first(), folder() + "/missing.sp2:2"});
    process.start();
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    EXPECT_TRUE(err.contains("missing.sp2: no such file")) << err.toStdString();
}

// Ten points 100 apart in time, with values of 36 per point. Take start 2 and end 10: the points
// used are 3 to 10, eight of them. Point 3 has t = 300 and v = 108, which come out as 30 s
// (tenths) or 300 s, and y = 0.3.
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
        // The concentration given is passed through unchanged into the fit kinetics.
        const FitKinetics f = fitInterval(slot, k.start, k.end, 2.0);
        ASSERT_EQ(f.t.size(), k.size) << k.start;
        ASSERT_EQ(f.y.size(), k.size);
        EXPECT_DOUBLE_EQ(f.t.front(), k.firstT);
        EXPECT_DOUBLE_EQ(f.y.front(), k.firstY);
        EXPECT_DOUBLE_EQ(f.concentration, 2.0);
    }
}

// A published data set (tests/data/t200/README.md): the authors' fit of the five curves, Rmax per
// curve and a bulk step, is reproduced within 10 % from the injection times they give; the JSON
// file carries the same result.
TEST(AnalyseTable, ReproducesThePublishedFitOfARealDataSet) {
    // Five table curves in nM, the default unit, all with the injection from 0 to 180 s.
    QLocale::setDefault(QLocale::c());
    QTemporaryDir dir;
    AnalyseArguments a;
    a.inputs = QStringList{QStringLiteral(KORVANE_TEST_DATA "/t200/sensorgrams_extract.txt")};
    a.conc = "221.7,443.4,886.8,1774,3547";
    a.injection = "0:180";
    a.json = dir.filePath("fit.json");
    const AnalyseCommandOutput output = analyseCommand(a);
    ASSERT_EQ(output.exitCode, 0) << output.out.toStdString() << output.err.toStdString();
    const GlobalFitResult& fit = output.fit;
    EXPECT_EQ(fit.status, FitStatus::Ok);
    EXPECT_NEAR(fit.ka / 1812.0, 1.0, 0.10);
    EXPECT_NEAR(fit.kd / 1.191e-4, 1.0, 0.10);
    EXPECT_NEAR(fit.KD / 65.7e-9, 1.0, 0.10);
    // Printed, not checked, so the run shows how close each constant comes to the published one.
    std::cout << "  published: ka 1812, kd 1.191e-4, KD 65.7 nM; here: ka " << fit.ka << " +- "
              << fit.kaError << ", kd " << fit.kd << " +- " << fit.kdError << ", KD "
              << fit.KD * 1e9 << " nM\n";
    EXPECT_TRUE(output.out.contains("curve 5 \"sensorgrams_extract.txt #5 Cycle: 22 AE.A244 200 "))
        << output.out.toStdString();
    EXPECT_TRUE(output.out.contains(", 3547 nM: injection 0 .. 180 s, Rmax "));

    QFile file(a.json);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(json["status"].toString(), "ok");
    EXPECT_TRUE(json["reasons"].toArray().isEmpty());
    // The JSON values must equal the fit's exactly, not as rounded in the text report.
    EXPECT_EQ(json["ka"].toDouble(), fit.ka);
    EXPECT_EQ(json["ka_se"].toDouble(), fit.kaError);
    EXPECT_EQ(json["kd"].toDouble(), fit.kd);
    EXPECT_EQ(json["kd_se"].toDouble(), fit.kdError);
    EXPECT_EQ(json["KD"].toDouble(), fit.KD);
    EXPECT_EQ(json["KD_se"].toDouble(), fit.KDError);
    EXPECT_EQ(json["KD_steady"].toDouble(), fit.steady.KD);
    const QJsonArray curves = json["curves"].toArray();
    ASSERT_EQ(curves.size(), 5);
    const double conc[] = {221.7e-9, 443.4e-9, 886.8e-9, 1774e-9, 3547e-9};
    for (int k = 0; k < 5; ++k) {
        const QJsonObject c = curves[k].toObject();
        // The JSON gives concentrations in molar: 221.7 nM is written as 221.7e-9.
        EXPECT_NEAR(c["conc"].toDouble(), conc[k], 1e-18);
        EXPECT_EQ(c["injection_start"].toDouble(), 0.0);
        EXPECT_EQ(c["injection_end"].toDouble(), 180.0);
        EXPECT_EQ(c["Rmax"].toDouble(), fit.curves[k].rmax);
        EXPECT_EQ(c["offset"].toDouble(), fit.curves[k].offset);
        EXPECT_EQ(c["bulk"].toDouble(), fit.curves[k].bulk);
        EXPECT_EQ(c["rms"].toDouble(), fit.curves[k].rms);
        EXPECT_TRUE(c["file"].toString().startsWith("sensorgrams_extract.txt #"));
    }

    // One Rmax for all: the authors' second fit, KD 63.1 nM.
    a.rmax = "shared";
    a.json.clear();
    const AnalyseCommandOutput shared = analyseCommand(a);
    ASSERT_TRUE(shared.fit.hasConstants());
    EXPECT_NEAR(shared.fit.KD / 63.1e-9, 1.0, 0.10);
    std::cout << "  shared Rmax: published ka 1883, kd 1.189e-4, KD 63.1 nM; here: ka "
              << shared.fit.ka << ", kd " << shared.fit.kd << ", KD " << shared.fit.KD * 1e9
              << " nM, status " << statusText(shared.fit.status).toStdString() << "\n";
}

// The failures a script must be able to tell apart: exit code 3 with "failed", or 4 with
// "unreliable", and never a negative constant anywhere in the output or the JSON file.
TEST_F(AnalyseSeries, FailuresAndDoubtsHaveTheirExitCodes) {
    QTemporaryDir dir;
    const QString table = QStringLiteral(KORVANE_TEST_DATA "/t200/sensorgrams_extract.txt");
    struct Case {
        const char* name;
        AnalyseArguments a;
        int exitCode;
        const char* status;
    };
    // Builds arguments for the published table with the given --conc and --injection.
    const auto onTable = [&](const char* conc, const char* injection) {
        AnalyseArguments a;
        a.inputs = QStringList{table};
        a.conc = QString::fromLatin1(conc);
        a.injection = QString::fromLatin1(injection);
        return a;
    };
    // Two curves held at 1.5 over 400 points, so no curve shows any binding.
    const QString flat = writeText(dir.path(), "flat.txt", [] {
        QByteArray t = "X1\tY1\tX2\tY2\n";
        for (int i = 0; i < 400; ++i)
            t += QByteArray::number(i) + "\t1.5\t" + QByteArray::number(i) + "\t1.5\n";
        return t;
    }());
    AnalyseArguments flatArgs;
    flatArgs.inputs = QStringList{flat};
    flatArgs.conc = "10,20";
    flatArgs.injection = "100:200";
    // One case per reason: flat data, one concentration given, equal concentrations, and an
    // injection past the recording all fail with 3. Injection times given 60 s late give 4.
    std::vector<Case> cases{
        {"flat data", flatArgs, 3, "status: failed (no curve shows binding above its noise)"},
        {"one concentration", onTable("-,-,-,-,3547", "0:180"), 3,
         "status: failed (the global fit needs curves at two or more different concentrations"},
        {"equal concentrations", onTable("100,100,100", "0:180"), 3, "all curves have the same"},
        {"injection outside the recording", onTable("221.7,443.4", "900:1000"), 3,
         "holds fewer than three points"},
        {"injection times given wrongly", onTable("221.7,443.4,886.8,1774,3547", "60:240"), 4,
         "status: unreliable ("},
    };
    for (Case& k : cases) {
        k.a.json = dir.filePath("out.json");
        const AnalyseCommandOutput output = analyseCommand(k.a);
        EXPECT_EQ(output.exitCode, k.exitCode) << k.name << "\n" << output.out.toStdString();
        EXPECT_TRUE(output.out.contains(QString::fromLatin1(k.status))) << k.name << "\n"
                                                                        << output.out.toStdString();
        // The fit's lines (the wizard's K_diss line before them may well be negative).
        const QString fitLines = output.out.mid(output.out.indexOf("Global fit"));
        EXPECT_FALSE(fitLines.contains("= -")) << k.name;
        EXPECT_FALSE(fitLines.contains("nan")) << k.name;
        EXPECT_FALSE(fitLines.contains("inf")) << k.name;
        QFile file(k.a.json);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << k.name;
        const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
        // Exit 3 writes "failed" with null constants. Exit 4 writes "unreliable" with constants
        // above zero. Either way at least one reason is listed.
        EXPECT_EQ(json["status"].toString(),
                  k.exitCode == 3 ? QStringLiteral("failed") : QStringLiteral("unreliable"));
        EXPECT_FALSE(json["reasons"].toArray().isEmpty()) << k.name;
        for (const char* key : {"ka", "kd", "KD", "ka_se", "kd_se", "KD_se"}) {
            if (k.exitCode == 3)
                EXPECT_TRUE(json[key].isNull()) << k.name << key;
            else
                EXPECT_GT(json[key].toDouble(), 0) << k.name << key;
        }
    }
}

namespace {

// A "spr2" kinetics file, one point a second for ten minutes: channel 1 the binding at
// concentration c (none for c = 0) on top of what channel 2, the reference surface, sees too
// (a wandering baseline and a bulk step during the injection from 60 to 240 s).
QString twoChannelCycle(const QString& folder, const QString& name, double c) {
    // The 1:1 model: kobs = ka c + kd and req = ka c Rmax / kobs. For example, c = 100e-9 gives
    // kobs = 0.02 + 0.01 = 0.03 per s and req = 0.02 * 100 / 0.03, about 66.7. For c = 0, req is 0
    // and channel 1 equals the reference.
    const double ka = 2e5, kd = 1e-2, rmax = 100;
    const double kobs = ka * c + kd, req = ka * c * rmax / kobs;
    auto kin = std::make_unique<KinBuffer>();
    for (int i = 1; i <= 601; ++i) {
        const double t = i - 1;
        const bool on = t >= 60 && t < 240;
        // The reference adds an offset of 3, a drift of 0.01 per s and a sine of amplitude 5 with
        // period 2π·50 s, plus a step of 20 while the injection is on.
        const double reference = 3 + 0.01 * t + 5 * std::sin(t / 50) + (on ? 20 : 0);
        double bound = 0;
        // Association while the injection is on. After it, dissociation from the level reached at
        // 180 s, decaying by kd.
        if (on)
            bound = req * (1 - std::exp(-kobs * (t - 60)));
        else if (t >= 240)
            bound = req * (1 - std::exp(-kobs * 180)) * std::exp(-kd * (t - 240));
        kin->set(0, i, t);
        kin->set(1, i, reference + bound);
        kin->set(2, i, reference);
    }
    KineticsFileHeader header;
    // 601 points, one a second, for t from 0 to 600.
    header.points = 601;
    header.KinAxisTitle = QStringLiteral("r.u.");
    const QString file = folder + QLatin1Char('/') + name;
    EXPECT_FALSE(WriteKineticsFile(file, *kin, header));
    return file;
}

} // namespace

// The reference channel, or a blank cycle, takes the wandering baseline and the bulk step out:
// what is left is the binding, fitted to its constants (ka 2e5, kd 1e-2 as written above).
TEST(AnalyseReference, ChannelDifferenceAndBlankLeaveTheBinding) {
    // Concentrations go into the files in molar and into the arguments in nM, each with its own
    // injection 60:240.
    QLocale::setDefault(QLocale::c());
    QTemporaryDir dir;
    QStringList inputs;
    for (const double c : {25.0, 50.0, 100.0, 200.0})
        inputs << twoChannelCycle(dir.path(), QStringLiteral("c%1.sp2").arg(c), c * 1e-9) +
                      QStringLiteral(":%1:60:240").arg(c);
    const QString blank = twoChannelCycle(dir.path(), "blank.sp2", 0);

    AnalyseArguments difference;
    difference.inputs = inputs;
    difference.channel = "1-2";
    difference.bulk = "off";
    // The blanked run reads channel 1 alone and takes away the blank cycle, which holds the same
    // baseline and bulk step with no binding.
    AnalyseArguments blanked = difference;
    blanked.channel = "1";
    blanked.blank = blank;
    for (const AnalyseArguments& a : {difference, blanked}) {
        SCOPED_TRACE(a.channel.toStdString());
        const AnalyseCommandOutput output = analyseCommand(a);
        ASSERT_EQ(output.exitCode, 0) << output.out.toStdString() << output.err.toStdString();
        EXPECT_NEAR(output.fit.ka / 2e5, 1.0, 0.01);
        EXPECT_NEAR(output.fit.kd / 1e-2, 1.0, 0.01);
        for (const FitCurve& c : output.fit.curves)
            EXPECT_NEAR(c.rmax, 100, 1);
    }

    // Channel 1 alone carries the wandering baseline: the fit says it cannot be trusted.
    AnalyseArguments alone = difference;
    alone.channel = "1";
    alone.bulk = "on";
    const AnalyseCommandOutput output = analyseCommand(alone);
    EXPECT_EQ(output.exitCode, 4) << output.out.toStdString();
    EXPECT_TRUE(output.out.contains("the residuals wander systematically"));
}

// --- injections recorded with a run -------------------------------------------------------------

namespace {

// Copies of the series' files in a folder of their own, each with a notes side file recording
// the scenario's injection (and an operator's note around it).
std::vector<QString> copiesWithNotes(const std::vector<QString>& files, const QString& folder,
                                     double start, double end) {
    // The notes side file takes times in minutes, hence start / 60. The clock time is the same for
    // both events.
    std::vector<QString> copies;
    for (const QString& f : files) {
        const QString copy = folder + QLatin1Char('/') + QFileInfo(f).fileName();
        EXPECT_TRUE(QFile::copy(f, copy));
        const QTime clock(10, 15, 0);
        // writeNotesFile, like WriteKineticsFile, is treated as having succeeded when it returns
        // false.
        EXPECT_FALSE(writeNotesFile(
            copy, sideFileLines({QStringLiteral("the first cycle of the day")},
                                {{start / 60, clock, RunEventKind::InjectionStart, "x"},
                                 {end / 60, clock, RunEventKind::InjectionEnd, {}}})));
        copies.push_back(copy);
    }
    return copies;
}

} // namespace

// Kinetics files whose notes record the injection are fitted on those times without asking;
// a START:END given with a file still wins, --injection (for files without their own) does not.
TEST_F(AnalyseSeries, InjectionsRecordedInTheNotesAreUsed) {
    QTemporaryDir dir;
    const simseries::Series s = series();
    // The recorded start lies 0.3 s past the baseline's end. The checks below compare to 1e-9, so
    // the fit must use exactly these times.
    const double start = s.baselineSeconds + 0.3, end = start + s.associationSeconds;
    const auto copies = copiesWithNotes(*files_, dir.path(), start, end);
    QStringList inputs;
    for (std::size_t i = 0; i < copies.size(); ++i)
        inputs << copies[i] + QLatin1Char(':') + QString::number(s.concentrations[i] * 1e9);

    AnalyseArguments a = args(inputs);
    // --injection is given but must lose to the times recorded in the notes.
    a.injection = QStringLiteral("100:200");
    AnalyseCommandOutput out = analyseCommand(a);
    ASSERT_EQ(out.exitCode, 0) << out.out.toStdString() << out.err.toStdString();
    for (const FitCurve& c : out.fit.curves) {
        EXPECT_TRUE(c.recorded);
        EXPECT_FALSE(c.detected);
        EXPECT_NEAR(c.injectionStart, start, 1e-9);
        EXPECT_NEAR(c.injectionEnd, end, 1e-9);
    }
    // Recorded times are printed to 4 significant digits and marked "(recorded)"; the JSON carries
    // the same flag.
    EXPECT_TRUE(
        out.out.contains(QStringLiteral(": injection %1 .. %2 s (recorded)")
                             .arg(QString::number(start, 'g', 4), QString::number(end, 'g', 4))))
        << out.out.toStdString();
    EXPECT_TRUE(analyseJson(out.fit).contains("\"injection_recorded\": true"));

    // Its own START:END overrides the notes for the first curve only; the second stays recorded.
    inputs[0] += QStringLiteral(":59:359");
    out = analyseCommand(args(inputs));
    // Only reading must succeed here: the fit's exit code may differ from 0 with one curve moved.
    ASSERT_NE(out.exitCode, 1) << out.err.toStdString();
    EXPECT_FALSE(out.fit.curves[0].recorded);
    EXPECT_EQ(out.fit.curves[0].injectionStart, 59);
    EXPECT_TRUE(out.fit.curves[1].recorded);
}

// Times are written in whole tenths of a second; at a period of 0.1 s two points can share one.
// Such a file is analysed with the first of them (the fit needs rising times).
TEST_F(AnalyseSeries, PointsSharingATimeAreTakenOnce) {
    QTemporaryDir dir;
    QStringList inputs;
    int index = 0;
    for (const QString& f : *files_) {
        QFile in(f);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = in.readAll().split('\n');
        // Data lines start at the fourth; the time is the first 12 characters.
        lines[101] = lines[100].left(12) + lines[101].mid(12);
        const QString copy = dir.filePath(QFileInfo(f).fileName());
        QFile out(copy);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(lines.join('\n'));
        out.close();
        inputs << copy + QLatin1Char(':') + QString::number(series().concentrations[index++] * 1e9);
    }
    const AnalyseCommandOutput out = analyseCommand(args(inputs));
    EXPECT_EQ(out.exitCode, 0) << out.out.toStdString() << out.err.toStdString();
    ASSERT_FALSE(out.fit.curves.empty());
    // Every curve's times must rise strictly after the repeated point is dropped.
    for (const FitCurve& c : out.fit.curves)
        for (std::size_t i = 1; i < c.t.size(); ++i)
            ASSERT_GT(c.t[i], c.t[i - 1]);
}

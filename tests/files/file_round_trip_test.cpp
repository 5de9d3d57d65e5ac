// Every file kind over generated data: written by the program's writer, read by each of its
// readers, written again. The second file is the first byte for byte, and every value read is
// the value written within the rounding of its format.
#include "files/csv_export.h"
#include "files/data_file.h"
#include "files/view_file.h"
#include "state/curve_state.h"
#include "state/measure_state.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>

namespace {

using Random = std::mt19937_64;

// A value of any magnitude from 10^minExponent up to `largest`, either sign (or only positive),
// now and then exactly 0.
double anyValue(Random& g, int minExponent, double largest, bool negative = true) {
    std::uniform_int_distribution<int> pick(0, 19);
    if (pick(g) == 0)
        return 0.0;
    const double maxExponent = std::log10(largest);
    std::uniform_real_distribution<double> exponent(minExponent, maxExponent);
    double v = std::pow(10.0, exponent(g));
    if (v >= largest)
        v = std::nextafter(largest, 0.0);
    return negative && pick(g) < 10 ? -v : v;
}

// The formats' widths bound what a column can hold and still be told from its neighbour:
// F(12, 3) keeps a blank before a positive value below 10^7, and a negative value starts with its
// sign. The channels stay below 5 x 10^6 so that their difference fits too.
constexpr double kChannelLimit = 4.99e6;
constexpr double kColumnLimit = 9.99e6;
constexpr double kTimeLimit = 9.9e10;

struct KineticsCase {
    std::unique_ptr<KinBuffer> kin = std::make_unique<KinBuffer>();
    KineticsFileHeader header;
};

KineticsCase generateKinetics(Random& g, int points) {
    KineticsCase c;
    std::bernoulli_distribution coin(0.5);
    KineticsFileHeader& h = c.header;
    h.slope = coin(g);
    h.points = points;
    for (double& v : h.KinAxisRange)
        v = anyValue(g, -300, 1e300);
    const char* times[] = {"min", "s", "h"};
    h.KinTimeTitle = times[g() % 3];
    const char* slopeTitles[] = {"degree", "r.u."};
    const char* titles[] = {"degree", "Angle sec.", "Angle min.", "Refr. index", "r.u."};
    h.KinAxisTitle = h.slope ? slopeTitles[g() % 2] : titles[g() % 5];
    h.showTemperature = coin(g);
    h.channel1On = coin(g) || coin(g);
    h.channel2On = coin(g) || coin(g);
    h.subsidiaryOn = coin(g);
    for (int i = 1; i <= points; ++i) {
        c.kin->set(0, i, anyValue(g, -2, kTimeLimit));
        c.kin->set(1, i, anyValue(g, -5, kChannelLimit));
        c.kin->set(2, i, anyValue(g, -5, kChannelLimit));
        c.kin->set(3, i, anyValue(g, -5, kColumnLimit));
        c.kin->set(4, i, anyValue(g, -5, kColumnLimit));
    }
    return c;
}

// F(w, d) rounding, with room for the last bit of the value read back.
void expectWithin(double read, double written, double rounding, const char* what, int i) {
    EXPECT_LE(std::abs(read - written), rounding + 1e-12 * std::abs(written))
        << what << " of point " << i << ": " << written << " read as " << read;
}

// E(6) keeps one decimal of the mantissa: half a unit of it.
void expectExponentForm(double read, double written) {
    if (written == 0.0) {
        EXPECT_EQ(read, 0.0);
        return;
    }
    const double unit = std::pow(10.0, std::floor(std::log10(std::abs(written))) - 1);
    EXPECT_LE(std::abs(read - written), 0.5 * unit * (1 + 1e-9) + 1e-300) << written;
}

QList<QByteArray> csvRows(const QByteArray& csv) {
    QList<QByteArray> rows = csv.split('\n');
    if (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    return rows;
}

double number(const QByteArray& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    EXPECT_TRUE(ok) << text.toStdString();
    return v;
}

TEST(FileRoundTrip, KineticsFilesThroughEveryReader) {
    Random g(20240611);
    const int counts[] = {0, 1, 2, 3, 17, 250, 1000, 4321, 12000, BufferPoints - 1};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto view = std::make_unique<ViewBuffer>();
    for (int round = 0; round < 2; ++round) {
        for (const int points : counts) {
            const KineticsCase c = generateKinetics(g, points);
            const KineticsFileHeader& h = c.header;
            SCOPED_TRACE(testing::Message()
                         << "points " << points << ", slope " << h.slope << ", temperature "
                         << h.showTemperature << ", channels " << h.channel1On << h.channel2On
                         << ", subsidiary " << h.subsidiaryOn);
            const QByteArray first = kineticsFileText(*c.kin, h);

            // The program's own reader.
            auto kin = std::make_unique<KinBuffer>();
            const KineticsFileRead r = readKineticsFile(first, *kin, [] { return true; });
            ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
            ASSERT_EQ(r.count, points);
            ASSERT_EQ(r.pointsRead, points);
            EXPECT_EQ(r.slope, h.slope);
            EXPECT_EQ(r.temperature, h.showTemperature);
            EXPECT_EQ(r.KinTimeTitle, h.KinTimeTitle);
            EXPECT_EQ(r.KinAxisTitle, h.KinAxisTitle);
            for (int k = 0; k < 4; ++k)
                expectExponentForm(r.KinAxisRange[k], h.KinAxisRange[k]);
            for (int i = 1; i <= points; ++i) {
                const double y1 = h.channel1On ? c.kin->at(1, i) : 0.0;
                const double y2 = h.channel2On ? c.kin->at(2, i) : 0.0;
                expectWithin(kin->at(0, i), c.kin->at(0, i), 0.5, "time", i);
                expectWithin(kin->at(1, i), y1, 0.0005, "channel 1", i);
                expectWithin(kin->at(2, i), y2, 0.0005, "channel 2", i);
                expectWithin(kin->at(3, i), h.subsidiaryOn ? c.kin->at(3, i) : 0.0, 0.0005,
                             "subsidiary", i);
                expectWithin(kin->at(4, i), h.showTemperature ? c.kin->at(4, i) : 0.0, 0.0005,
                             "temperature", i);
                if (HasFailure())
                    return;
            }

            // Written again from what was read, with the file's columns: the same bytes.
            KineticsFileHeader again;
            again.slope = r.slope;
            again.points = r.pointsRead;
            again.KinAxisRange = r.KinAxisRange;
            again.KinTimeTitle = r.KinTimeTitle;
            again.KinAxisTitle = r.KinAxisTitle;
            again.showTemperature = r.temperature;
            again.subsidiaryOn = true;
            const QByteArray second = kineticsFileText(*kin, again);
            ASSERT_EQ(second.size(), first.size());
            ASSERT_TRUE(second == first);

            // The reader of --analyse and the wizard's file loading, from the disk.
            const QString name = dir.filePath(QStringLiteral("k%1.sp2").arg(points));
            ASSERT_FALSE(WriteKineticsFile(name, *c.kin, h));
            auto fromDisk = std::make_unique<KinBuffer>();
            CurveBuffer unusedCurve;
            const DataFileRead d =
                readDataFileContent(name, unusedCurve, *fromDisk, [] { return false; });
            ASSERT_EQ(d.kind, DataFileKind::Kinetics);
            ASSERT_EQ(d.kinetics.pointsRead, points);
            for (int i = 1; i <= points; ++i) {
                for (int row = 0; row < 4; ++row) {
                    ASSERT_EQ(fromDisk->at(row, i), kin->at(row, i)) << row << " " << i;
                }
            }

            // The View window's reader.
            const ViewFileRead v = ReadViewFile(first, name, std::nullopt, *view);
            ASSERT_TRUE(v.accepted) << v.message.toStdString();
            EXPECT_TRUE(v.message.isEmpty()) << v.message.toStdString();
            EXPECT_FALSE(v.curveView);
            EXPECT_EQ(v.mode_m, h.slope ? 4 : 0);
            ASSERT_EQ(v.n_t, points);
            EXPECT_EQ(v.x02, r.KinAxisRange[0]);
            EXPECT_EQ(v.y12, r.KinAxisRange[3]);
            EXPECT_EQ(v.tity2, r.KinAxisTitle);
            for (int i = 1; i <= points; ++i) {
                for (int row = 0; row < 4; ++row) {
                    ASSERT_EQ(view->at(row, i), kin->at(row, i)) << row << " " << i;
                }
            }

            // The CSV of what was read: one row per point, the values of the buffer.
            const bool relative = r.KinAxisTitle == "r.u.";
            const QList<QByteArray> rows =
                csvRows(kineticsCsv(*kin, r.pointsRead, {r.slope, relative, r.temperature}));
            ASSERT_EQ(rows.size(), points + 1);
            const double timeDivisor = r.slope ? 600.0 : 60.0;
            // Slope kinetics hold scanner positions, "spr2" kinetics 1/360 degree.
            const double valueDivisor = relative  ? 1.0
                                        : r.slope ? PositionsPerDegree
                                                  : Spr2UnitsPerDegree;
            for (int i = 1; i <= points; ++i) {
                const QList<QByteArray> f = rows[i].split(',');
                ASSERT_EQ(f.size(), r.temperature ? 5 : 4) << i;
                ASSERT_EQ(number(f[0]), kin->at(0, i) / timeDivisor) << i;
                ASSERT_EQ(number(f[1]), kin->at(1, i) / valueDivisor) << i;
                ASSERT_EQ(number(f[2]), kin->at(2, i) / valueDivisor) << i;
                ASSERT_EQ(number(f[3]), kin->at(3, i)) << i;
                if (r.temperature) {
                    ASSERT_EQ(number(f[4]), kin->at(4, i)) << i;
                }
            }
        }
    }
}

// The curve export has no header; with a "spr1" header line (the layout both readers accept)
// its lines are a curve file, read by every reader and written back the same.
TEST(FileRoundTrip, CurveExportsThroughEveryReader) {
    Random g(7);
    const int counts[] = {0, 3, 4, 5, 62, 181, 3000, BufferPoints};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto view = std::make_unique<ViewBuffer>();
    const int int32Min = std::numeric_limits<std::int32_t>::min();
    for (const int count : counts) {
        SCOPED_TRACE(testing::Message() << "samples " << count);
        // I(6), I(10), I(9): a positive value keeps a blank before it below 10^5, 10^9 and
        // 10^8; a negative one starts with its sign.
        std::uniform_int_distribution<int> position(int32Min, 99999);
        std::uniform_int_distribution<int> one(int32Min, 999999999);
        std::uniform_int_distribution<int> two(int32Min, 99999999);
        std::uniform_int_distribution<int> small(-4096, 4096);
        auto curve = std::make_unique<CurveBuffer>();
        for (int i = 0; i < count; ++i) {
            const bool typical = i % 3 != 0;
            curve->set(0, i, typical ? small(g) : position(g));
            curve->set(1, i, typical ? small(g) : one(g));
            curve->set(2, i, typical ? small(g) : two(g));
        }
        const QByteArray exported = curveFileText(*curve, count);
        // Samples 2 .. count - 1, at least sample 2.
        const int first = 2;
        const int last = std::max(count - 1, 2);
        const int lines = last - first + 1;
        ASSERT_EQ(exported.count('\n'), lines);

        // Without a header neither reader takes it.
        const QString bare = dir.filePath("bare.sp1");
        ASSERT_FALSE(WriteCurveFile(bare, *curve, count));
        CurveBuffer unusedCurve;
        KinBuffer unusedKin;
        EXPECT_EQ(readDataFileContent(bare, unusedCurve, unusedKin).kind, DataFileKind::Other);
        EXPECT_FALSE(ReadViewFile(exported, bare, std::nullopt, *view).accepted);

        const QByteArray withHeader = "spr1 " + QByteArray::number(lines) +
                                      "     0   180     0  3700            degree         "
                                      "intensity\r\n\r\n" +
                                      exported;
        auto read = std::make_unique<CurveBuffer>();
        const CurveFileRead r = readCurveFile(withHeader, *read);
        ASSERT_TRUE(r.errors.isEmpty()) << r.errors.first().toStdString();
        ASSERT_EQ(r.pointsRead, lines);
        for (int i = 1; i <= lines; ++i) {
            for (int row = 0; row < CurveRows; ++row) {
                ASSERT_EQ(read->at(row, i), curve->at(row, first + i - 1)) << row << " " << i;
            }
        }

        const ViewFileRead v = ReadViewFile(withHeader, "c.sp1", std::nullopt, *view);
        ASSERT_TRUE(v.accepted);
        EXPECT_TRUE(v.curveView);
        ASSERT_EQ(v.n_t, lines);
        for (int i = 1; i <= lines; ++i) {
            for (int row = 0; row < CurveRows; ++row) {
                ASSERT_EQ(view->at(row, i), read->at(row, i)) << row << " " << i;
            }
        }

        // A curve read from a file is written back whole: the same lines.
        EXPECT_TRUE(curveFileText(*read, r.pointsRead, CurveSource::File) == exported);

        // The CSV of the read curve: every sample, angles as the curve window draws them.
        const QList<QByteArray> rows = csvRows(curveCsv(*read, r.pointsRead, CurveSource::File));
        ASSERT_EQ(rows.size(), lines + 1);
        for (int i = 1; i <= lines; ++i) {
            const QList<QByteArray> f = rows[i].split(',');
            ASSERT_EQ(f.size(), 3);
            ASSERT_EQ(number(f[0]), curveAngle(read->at(0, i), CurveSource::File)) << i;
            ASSERT_EQ(number(f[1]), read->at(1, i)) << i;
            ASSERT_EQ(number(f[2]), read->at(2, i)) << i;
        }
    }
}

// A measured scan's CSV holds every sample, 0 .. count - 1, at the angles the curve window draws.
TEST(FileRoundTrip, ScanCsvHoldsEverySample) {
    CurveBuffer curve;
    const int count = 62;
    for (int i = 0; i < count; ++i) {
        curve.set(0, i, 3 * (i + 1));
        curve.set(1, i, 3000 - i);
        curve.set(2, i, -i);
    }
    const QList<QByteArray> rows = csvRows(curveCsv(curve, count, CurveSource::Scan));
    ASSERT_EQ(rows.size(), count + 1);
    for (int i = 0; i < count; ++i) {
        const QList<QByteArray> f = rows[i + 1].split(',');
        ASSERT_EQ(f.size(), 3);
        EXPECT_EQ(number(f[0]), curveAngle(3 * (i + 1), CurveSource::Scan)) << i;
        EXPECT_EQ(number(f[1]), 3000 - i) << i;
        EXPECT_EQ(number(f[2]), -i) << i;
    }
    // Sample 0 at 3 arc minutes of scanner travel, the last at 186.
    EXPECT_EQ(rows[1], "0.05,3000,0\r");
    EXPECT_EQ(rows[count], "3.1,2939,-61\r");
}

TEST(FileRoundTrip, NotesFiles) {
    Random g(11);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.filePath("run.sp2");
    for (int round = 0; round < 20; ++round) {
        QStringList lines;
        const int n = static_cast<int>(g() % 40);
        for (int k = 0; k < n; ++k) {
            QString line;
            const int length = static_cast<int>(g() % 90);
            for (int c = 0; c < length; ++c) {
                // Latin-1 text without line ends.
                const int code = static_cast<int>(32 + g() % 224);
                line += QChar(code == 127 ? 'x' : code);
            }
            lines << line;
        }
        ASSERT_FALSE(writeNotesFile(data, lines));
        QFile file(notesFileName(data));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray first = file.readAll();
        file.close();
        const auto read = readNotesFile(data);
        ASSERT_TRUE(read);
        ASSERT_EQ(*read, lines);
        ASSERT_FALSE(writeNotesFile(data, *read));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll() == first);
        file.close();
    }
}

} // namespace

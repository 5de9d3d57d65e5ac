#pragma once

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QString>

#include <memory>
#include <optional>

// The View window's own reader: curve files ("spr1"), kinetics files ("spr2", "spr3") and the
// older ".spd" and ".chg" layouts, into a buffer of its own.

inline const QString kViewCurveMismatch =
    QStringLiteral("This file not contains SPR-curves information\ror file format mismatch");
inline const QString kViewKineticsMismatch =
    QStringLiteral("This file not contains kinetics information\rOr file format mismatch");

// Four rows (time or position, channel 1, channel 2, subsidiary) of 80001 points, checked like
// the measurement buffers.
class ViewBuffer {
public:
    ViewBuffer();
    double at(int row, int index) const;
    void set(int row, int index, double value);
    static constexpr int Rows = 4;

private:
    std::unique_ptr<double[]> data_;
};

struct ViewFileRead {
    bool accepted = false;
    QString message;        // a refusal, or the error that ended the reading early
    bool curveView = false; // the tag is "spr1" (decides an empty window's kind)
    bool spd = false;
    bool chg = false;
    int n_t = 0;    // points read, at 1 .. n_t
    int mode_m = 0; // 4: "spr3", times in tenths of a second
    double x02 = 0, x12 = 0, y02 = 0, y12 = 0;
    QString titx2, tity2;
    bool twoChannels = false;
    int SPR2Axis = 0;            // 2 refractive index, 0 degree, 1 anything else
    std::optional<int> baseMode; // what the value title sets BaseMode to
};

// `windowCurveView`: what the window already shows, nothing when it is empty.
ViewFileRead ReadViewFile(const QByteArray& bytes, const QString& fileName,
                          std::optional<bool> windowCurveView, ViewBuffer& buffer);

// The two series of a file read into `buffer` (channel 1, channel 2), in chart units.
struct ViewSeries {
    QList<QPointF> channel1;
    QList<QPointF> channel2;
};
ViewSeries viewSeries(const ViewFileRead& file, const ViewBuffer& buffer);

#pragma once

#include <QString>
#include <QVector>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

// The instrument's commands. Each prepares the exchange state and runs one exchange on the
// transport; all of them return when the exchange has ended.

// Time-out values (ms) of the data reads; the watchdog fires after twice the value.
constexpr int DataReadTimeOutChannel1 = 101;
constexpr int DataReadTimeOutChannel2 = 102;
constexpr std::uint16_t DataReplyLength = 9;

// Scanner step command (code 2). flags: 0x80 backwards, 0x01 with data.
bool ScanStep(std::uint8_t flags, std::uint16_t steps, std::uint16_t replyLength, int timeOut);
// One data read at the current scan point: a 9-byte reply.
bool DataRead(int timeOut);
// The calibration tool's arrow keys: only while a scan is active; then the laser goes off.
bool MoveScanner(int steps, bool withData);

void SelectChannels(int first, int second);
// Selects one channel and reads its data at the current scan point. False when the port was lost
// on the way: the loss has been reported and stops the measurement, and the reply buffer still
// holds an earlier reply, which must not be taken for this one.
bool SelectAndReadData(int channel, int timeOut);
// Channel mask for a pair of channel numbers (0 adds nothing), by the channels switched on.
std::uint8_t channelMask(int first, int second);

// "On" or "on" switches the laser on; any other text switches it off.
void Laser(const QString& state);
inline void LaserOn() {
    Laser(QStringLiteral("On"));
}
inline void LaserOff() {
    Laser(QStringLiteral("Off"));
}

// Presence test; false when the instrument did not answer in time.
bool TestLink();

// Version request of the about box: the text to show (without the quotes).
QString ReadVersion();
// Calibration values request of the calibration tool: Pro, Dif and Int; false on no answer.
bool ReadCalibration(std::array<std::int32_t, 3>& values);

// Version text from a reply: "PelionSPR v" and the three characters after "PR v", or the
// fallbacks for a reply without it.
QString versionFromReply(const std::uint8_t* reply, int expectedLength);
std::array<std::int32_t, 3> calibrationFromReply(const std::uint8_t* reply);

// Auxiliary input: 0 the subsidiary signal in V, 1 the battery voltage; 1000 on a bad reply.
double ReadAux(std::uint8_t input);
double auxValue(std::uint8_t input, int raw);

bool PumpRun(std::uint8_t pump, int amount);
void PumpHalt(std::uint8_t pump);
void PumpStop(std::uint8_t pump);
bool PumpRate(std::uint8_t pump, unsigned rate);
std::uint16_t pumpRateCode(double volPerStep, unsigned rate);
void PumpPower(std::uint8_t pump, const QString& state);

void RotaryRun(const QString& state, const QString& direction, std::uint8_t number, int speed);

// Temperature code of the controller for a set point in degrees C; 90000 switches the heater off.
std::uint32_t temperatureCode(double celsius, double temperCorr);
double temperatureFromCode(std::uint32_t code, double temperCorr);
void SetTemperature(std::uint8_t sensor, double t);
// Told of every set point SetTemperature sends, before it goes out (a running kinetics marks the
// change at its time); nothing by default.
void setSetPointListener(std::function<void(int sensor, double celsius)> listener);
double ReadTemperature(std::uint8_t sensor);
// The code of a temperature reply, also when one stray byte comes first.
std::optional<std::uint32_t> temperatureCodeFromReply(const std::uint8_t* reply, int count);
// Keeps a valid reading (0 to below 110 degrees C) as the sensor's CellTemp; seven invalid ones in
// a row set it to 0.
void noteTemperature(std::uint8_t sensor, double result);
void resetTemperatureCounters();

void WriteCalibration(std::int32_t pro, std::int32_t dif, std::int32_t integral);

bool SetAmplification(std::uint8_t level);

// A pump window's start: the exchange flags are marked ended, so that a pump command does not
// wait for a reply that never came. A sender waiting for its reply right now is left alone: its
// wait ends by its reply or its own watchdog, never from outside.
void releaseStaleExchange();

// Hook for the pump windows: PumpHalt empties the pump's volume and marks it reset.
void setPumpHaltHandler(void (*handler)(std::uint8_t pump));

// Messages of the command set.
namespace commandtext {
inline const QString AuxError =
    QStringLiteral("Error answer from SPR on command \"$0b\" in Peli.AddMeas");
inline const QString InfoError = QStringLiteral("No answer from SPR on cmd 07");
inline const QString VersionPrefix = QStringLiteral("PelionSPR v");
inline const QString UnknownVersion = QStringLiteral("Unknown");
} // namespace commandtext

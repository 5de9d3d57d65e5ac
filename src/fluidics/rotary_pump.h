#pragma once

#include <QString>

#include <array>
#include <cstdint>

// The rotary pump controller's two motors: motor 0 is the purge pump, motor 1 works as the
// channel valve. Each motor is commanded whole from its record.
class RotaryPumps {
public:
    struct Motor {
        QString state = QStringLiteral("off");      // "on" or "off"
        QString direction = QStringLiteral("left"); // "left" or "right"
        std::uint16_t speed = 0;
    };

    static constexpr int ValveSpeed = 119;
    static constexpr int MaxSpeed = 10000;

    // RotaryRun from motor i's record; the speed goes out only while the motor is on.
    void Send(int i);
    void Drain(int i);
    void Pump(int i);
    // Motor i and the valve are marked off; only motor i is sent.
    void Stop(int i);
    // Channel n (0 or 1) through the valve motor, "on" or "off".
    void Valve(int n, const QString& state);
    // A new speed of motor i, kept in its record only: the syringe and peristaltic pumps' hand
    // speeds are settings of their own. Nothing is sent; it applies at the next start.
    void Speed(int i, int v);
    // At the start and the end of the controller: both motors off.
    void sendBothOff();
    void switchBothOff();

    std::array<Motor, 2> motor;
    std::array<std::uint8_t, 2> modePump{4, 4}; // 1 drain, 3 pump, 4 stop
};

// The purge's countdown: minutes left of the interval, rounded up.
int purgeMinutesLeft(int intervalMinutes, double elapsedMinutes);

// The range of the purge speed (thousands of the rotary speed unit) the operator may set.
struct PurgeSpeedRange {
    int min;
    int max;
};
PurgeSpeedRange purgeSpeedRange(const QString& deviceName);

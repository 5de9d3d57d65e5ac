#pragma once

#include <QString>

#include <cstdint>

// The peristaltic pump's routines. Each remembers the motion it started, so that a hand pause
// can stop the pump and the release can start the same motion again.
class PeristalticPump {
public:
    // Action codes of modePump: 1 drain, 3 pump, 4 stop.
    struct Motion {
        int pump = 0;
        int action = 0;
        int speed = 0;
        int amount = 0;
    };

    explicit PeristalticPump(int pump = 0) : pump_(pump) {}

    void Drain(int amount, int speed);
    void Pump(int amount, int speed);
    void Stop();
    // Starts the recorded motion again; the status text of what it did (empty: nothing).
    QString resume();

    int pump() const { return pump_; }
    std::uint8_t modePump = 0;
    std::uint8_t lastModePump = 0;
    Motion last;

private:
    void record(std::uint8_t mode, int speed, int amount);
    int pump_;
};

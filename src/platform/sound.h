#pragma once

#include <QString>

#include <functional>

// Plays a wave file by name; a missing or unplayable file plays nothing and reports nothing.
// The windows library installs the player; without one (logic tests) sounds are only recorded
// by an installed observer.
namespace platform {

void playWave(const QString& path);
void setWavePlayer(std::function<void(const QString& path)> player);

} // namespace platform

/*
 * Keeps one process-wide wave player callback; playWave hands non-empty paths to it and does
 * nothing until one is set.
 */
#include "platform/sound.h"

namespace platform {
namespace {
std::function<void(const QString&)>& player() {
    static std::function<void(const QString&)> p;
    return p;
}
} // namespace

void playWave(const QString& path) {
    if (!path.isEmpty() && player())
        player()(path);
}

void setWavePlayer(std::function<void(const QString&)> p) {
    player() = std::move(p);
}

} // namespace platform

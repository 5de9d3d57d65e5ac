#pragma once

#include <QString>

struct Settings;

// Event sounds, by character code: 's' (115) start, 'e' (101) end, 'r' (114) error, 'i' (105)
// ring and 'a' (97) rain. Any other code plays nothing.
enum SoundCode : int {
    SoundStart = 115,
    SoundEnd = 101,
    SoundError = 114,
    SoundRing = 105,
    SoundRain = 97,
};

// The wave file the code plays under these settings; empty when it plays nothing (sounds off,
// the event's own flag off, an unknown code, or no file chosen).
QString waveFileFor(int code, const Settings& s);

// Plays the event's sound from the settings; the player's errors are ignored.
void Wav(int code);

/*
 * Maps a sound code to a wave file and plays it. waveFileFor checks the master sound switch, picks
 * the event's flag index and file, and requires that flag to be on; Wav plays the result only when
 * it is non-empty.
 */
#include "state/sounds.h"

#include "platform/sound.h"
#include "state/settings.h"

QString waveFileFor(int code, const Settings& s) {
    if (!s.soundOn)
        return {};
    // Index into soundEventOn, whose slot 0 is never used: start is 1, end 2, error 3.
    int flag = 0;
    const QString* file = nullptr;
    switch (code) {
    case SoundStart:
        flag = 1;
        file = &s.soundStartFile;
        break;
    case SoundEnd:
        flag = 2;
        file = &s.soundEndFile;
        break;
    case SoundError:
        flag = 3;
        file = &s.soundErrorFile;
        break;
    case SoundRing:
        flag = 5;
        file = &s.soundRingFile;
        break;
    case SoundRain:
        flag = 5;
        file = &s.soundRainFile;
        break;
    // Codes outside the enum, such as the point event's, leave flag and file unset, so they return
    // here before the flag lookup.
    default:
        return {};
    }
    if (!s.soundEventOn[static_cast<std::size_t>(flag)])
        return {};
    return *file;
}

void Wav(int code) {
    const QString file = waveFileFor(code, settings());
    if (!file.isEmpty())
        platform::playWave(file);
}

/*
 * Gathers the run events parsed from a data file's notes side file, skipping lines that are no
 * event, and gives their recorded injection in seconds.
 */
#include "files/recorded_injection.h"

#include "files/data_file.h"
#include "measure/run_events.h"

std::optional<InjectionSeconds> recordedInjectionOf(const QString& dataFileName) {
    const auto lines = readNotesFile(dataFileName);
    if (!lines)
        return std::nullopt;
    QList<RunEvent> events;
    for (const QString& line : *lines)
        if (const auto e = parseRunEventLine(line))
            events << *e;
    const auto injection = recordedInjection(events);
    if (!injection)
        return std::nullopt;
    // Minutes times 60: an injection from 1.5 to 4 minutes gives 90 to 240 seconds.
    return InjectionSeconds{injection->startMinutes * 60.0, injection->endMinutes * 60.0};
}

// Pump scripts (".ssc") and temperature scripts (".tsc") as the runners and the editors read
// them: every line through the line reader and the editor's cell split, then the editor's checks
// (pump) or its text rebuild (temperature). The first byte chooses the kind.
#include "fluidics/pump_script.h"
#include "temperature/temp_script.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The readers take the file's bytes as Latin-1.
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data + 1),
                                             static_cast<qsizetype>(size - 1));
    if (data[0] & 1) {
        const QStringList lines = pumpscript::splitText(text);
        QVector<pumpscript::Row> rows;
        int position = 0;
        for (const QString& line : lines) {
            (void)pumpscript::parseLine(line);
            (void)pumpscript::readMinutes(line);
            rows.push_back(pumpscript::rowFromLine(line, position++));
        }
        (void)pumpscript::checkRows(rows);
        (void)pumpscript::joinLines(lines);
    } else {
        QVector<tempscript::Row> rows;
        int position = 0;
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            const tempscript::Line parsed = tempscript::parseLine(line);
            (void)tempscript::lineStatus(parsed);
            rows.push_back(tempscript::rowFromLine(position++, line));
        }
        (void)tempscript::buildText(rows);
    }
    return 0;
}

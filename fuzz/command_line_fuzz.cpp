// The command line: newline-separated parameters through the option parser and the rule for the
// first parameter (switches and data file names).
#include "app/launch_options.h"
#include "shell/startup.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QStringList parameters = text.split(QLatin1Char('\n'));
    LaunchOptions options;
    QString error;
    if (!takeLaunchOptions(parameters, options, &error))
        return 0;
    if (!parameters.isEmpty()) {
        (void)classifyFirstParameter(parameters.first());
        (void)dataFileNameAccepted(parameters.first());
    }
    return 0;
}

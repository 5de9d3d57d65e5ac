// The settings file: arbitrary bytes as the INI file the program starts with, read through the
// whole settings table with its post-processing (prism values, pump settings).
#include "platform/settings_view.h"
#include "state/pump_settings.h"
#include "state/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static int argc = 1;
    static char name[] = "settings_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static const QString path = QDir::temp().filePath(
        QStringLiteral("korvane-settings-fuzz-%1.ini").arg(QCoreApplication::applicationPid()));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    platform::SettingsView::useFile(path);
    ReadSettings();
    ReadPumpSettings();
    return 0;
}

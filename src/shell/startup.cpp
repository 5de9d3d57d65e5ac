/*
 * Decides what happens at start-up before any main window exists, and picks files and devices from
 * names. StartupChecks first stops when another instance runs, then checks the stored device and
 * port, and only then applies the first command-line parameter to appState(), settings() and
 * measureState(). Data file names are accepted by their extension as comparedExtension() cuts it.
 * Help and icon files are looked up by exact device name, except for the "Dovin" substring. Ports
 * map to serial device names, and besideProgramFile chooses between the program folder and the
 * user folder. Questions and warnings go through platform::messageBox.
 */
#include "shell/startup.h"

#include "link/port_list.h"
#include "platform/messages.h"
#include "state/app_state.h"
#include "state/measure_state.h"
#include "state/settings.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace startuptext {

QString badFileName(const QString& parameter) {
    return QStringLiteral("File name \"") + parameter + QStringLiteral("\" is incorrect");
}

QString deviceNotFound(const QString& deviceName, int comPortNumber) {
    return QStringLiteral("  Device ") + deviceName + QStringLiteral(" (via COM") +
           QString::number(comPortNumber) + QStringLiteral(") not found.");
}

} // namespace startuptext

FirstParameter classifyFirstParameter(const QString& parameter) {
    // Only the exact lowercase words are switches; any other non-empty text is taken as a data
    // file name.
    if (parameter.isEmpty())
        return FirstParameter::None;
    if (parameter == QLatin1String("debug"))
        return FirstParameter::Debug;
    if (parameter == QLatin1String("adjust"))
        return FirstParameter::Adjust;
    return FirstParameter::DataFile;
}

QString comparedExtension(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // lastIndexOf gives -1 when a character is absent. The dot counts only when it lies after the
    // last '/', '\\' or ':', so "run.v2/data" gives an empty result and "C:run.SP2" gives ".sp2".
    const qsizetype separator =
        std::max({fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')),
                  fileName.lastIndexOf(QLatin1Char(':'))});
    if (dot < 0 || dot < separator)
        return {};
    // mid keeps the dot, so left(4) leaves the dot and three letters: "run.Sp2bak" gives ".sp2"
    // and is accepted.
    return fileName.mid(dot).toLower().left(4);
}

bool dataFileNameAccepted(const QString& fileName) {
    const QString ext = comparedExtension(fileName);
    return ext == QLatin1String(".spd") || ext == QLatin1String(".spr") ||
           ext == QLatin1String(".sp1") || ext == QLatin1String(".sp2");
}

QString helpFileFor(const QString& deviceName) {
    if (deviceName == QLatin1String("Korvane-9"))
        return QStringLiteral("Korvane-9_ru.chm");
    if (deviceName == QLatin1String("Tesmora-9"))
        return QStringLiteral("Tesmora-9.chm");
    return {};
}

QString iconFileFor(const QString& name) {
    // The rules are tried in order and the first match wins; every name test is exact and
    // case-sensitive except the "Dovin" substring.
    if (name == QLatin1String("Quandelix-521i"))
        return QStringLiteral("norvik--7.ico");
    if (name == QLatin1String("Korvane-7") || name == QLatin1String("Korvane-71"))
        return QStringLiteral("norvik--7.ico");
    if (name == QLatin1String("Tesmora-6") || name == QLatin1String("Korvane-6") ||
        name.contains(QLatin1String("Dovin")))
        return QStringLiteral("norvik--6.ico");
    if (name == QLatin1String("Korvane-9"))
        return QStringLiteral("norvik--9_light.ico");
    if (name == QLatin1String("Quandelix-400"))
        return QStringLiteral("norvik--400.ico");
    return {};
}

namespace {

void applyFirstParameter(const QString& parameter) {
    AppState& app = appState();
    switch (classifyFirstParameter(parameter)) {
    case FirstParameter::None:
        break;
    case FirstParameter::Debug:
        app.DebugMode = true;
        platform::messageBox(startuptext::DebugWarning, platform::OkButton,
                             platform::Icon::Warning);
        break;
    case FirstParameter::Adjust:
        app.AdjustMode = true;
        platform::messageBox(startuptext::AdjustWarning, platform::OkButton,
                             platform::Icon::Warning);
        break;
    case FirstParameter::DataFile:
        // The name is kept even when rejected: it is what the open dialog proposes next.
        settings().lastDataFile = parameter;
        // An accepted name only sets the flags for opening at start; a rejected one shows
        // badFileName and leaves the flags as they were.
        if (dataFileNameAccepted(parameter)) {
            app.OpenFileAtStart = true;
            measureState().curveDataPresent = true;
        } else {
            platform::messageBox(startuptext::badFileName(parameter), platform::OkButton,
                                 platform::Icon::Error);
        }
        break;
    }
}

} // namespace

bool StartupChecks(const QStringList& parameters, const InstanceProbe& probe) {
    // An empty probe never stops the run. A running instance is reported and, when the probe can,
    // raised before the run ends.
    if (probe.anotherRunning && probe.anotherRunning()) {
        platform::messageBox(startuptext::AlreadyLoaded, platform::OkButton,
                             platform::Icon::Information);
        if (probe.raiseOther)
            probe.raiseOther();
        return false;
    }

    Settings& s = settings();
    // Only port numbers 1 to 24 count as stored. With neither a device nor a stored port, the
    // checks pass at once and the command-line parameter is not applied.
    const bool portStored = s.ComPortNumber >= 1 && s.ComPortNumber <= 24;
    if (!s.DeviceSet && !portStored)
        return true;
    // A stored port without a device leads to the repair question. No ends the run; Yes clears the
    // port and the checks go on.
    if (!s.DeviceSet) {
        const auto answer = platform::messageBox(startuptext::InstallationError, platform::YesNo,
                                                 platform::Icon::Error);
        if (answer != platform::Button::Yes)
            return false;
        s.ComPortNumber = 0; // the main window asks for the port
    }

    // Only the first parameter is looked at; any others are ignored.
    if (!parameters.isEmpty())
        applyFirstParameter(parameters.first());
    return true;
}

QString serialDeviceForPort(int comPortNumber) {
    // A device from the port list wins. Otherwise COM3 gives "COM3" on Windows and /dev/ttyUSB2
    // elsewhere, where numbers below 1 give an empty name.
    const QString listed = deviceForComPort(comPortNumber);
    if (!listed.isEmpty())
        return listed;
#ifdef Q_OS_WIN
    return QStringLiteral("COM") + QString::number(comPortNumber);
#else
    // A port never listed on this computer: the first USB adapter is COM1, as is usual.
    if (comPortNumber < 1)
        return {};
    return QStringLiteral("/dev/ttyUSB") + QString::number(comPortNumber - 1);
#endif
}

QString besideProgramFile(const QString& programPath, const QString& userPath,
                          const QString& fileName, bool forWriting) {
    const QString beside = QDir(programPath).filePath(fileName);
    const QString own = QDir(userPath).filePath(fileName);
    // With a writable program folder or no user folder, reads and writes both use the program
    // folder. Otherwise writing creates the user folder and uses it, and reading takes the user
    // copy only if it exists.
    if (QFileInfo(programPath).isWritable() || userPath.isEmpty())
        return beside;
    if (forWriting) {
        QDir().mkpath(userPath);
        return own;
    }
    return QFileInfo::exists(own) ? own : beside;
}

#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The start-up rules of the program: the start-up checks with the command-line rule, and the
// files chosen by device name. Pure where possible; the checks ask their questions through
// platform::messageBox.

// What the first command-line parameter (after the "--" options were taken out) asks for.
// The switches are case-sensitive: "Debug" is a file name.
enum class FirstParameter { None, Debug, Adjust, DataFile };
FirstParameter classifyFirstParameter(const QString& parameter);

// The extension of a file name as the command-line rule compares it: from the last "." of the
// last path component, lower-cased and cut to four characters (".SP1x" gives ".sp1").
QString comparedExtension(const QString& fileName);
// True for ".spd", ".spr", ".sp1" and ".sp2" after comparedExtension().
bool dataFileNameAccepted(const QString& fileName);

// Help file of the device (the same file serves the software and the device help); empty for a
// device without one.
QString helpFileFor(const QString& deviceName);
// Window icon file of the device; empty when no rule matches (the default icon stays).
QString iconFileFor(const QString& deviceName);

// Where a file that the program keeps beside itself (the tool-bar layout) is read or written: the
// program's folder, unless that folder cannot be written (an installed program), in which case
// the user's own folder takes the file; a copy there is read first.
QString besideProgramFile(const QString& programPath, const QString& userPath,
                          const QString& fileName, bool forWriting);

// Another running instance of this program, as the platform layer finds it.
struct InstanceProbe {
    std::function<bool()> anotherRunning; // true when one runs
    std::function<void()> raiseOther;     // brings its main window to the front
};

// The start-up checks. parameters are the command-line parameters without the program name and
// without the "--" options. Sets the start-up flags of appState() and may change ComPortNumber
// and the "file" setting. False ends the run before any main window exists.
bool StartupChecks(const QStringList& parameters, const InstanceProbe& probe = {});

// The serial device of port "COM" + number: the port list's device for that number, else the
// usual device of a USB serial adapter.
QString serialDeviceForPort(int comPortNumber);

namespace startuptext {
inline const QString AlreadyLoaded = QStringLiteral("Program is already loaded");
inline const QString InstallationError =
    QStringLiteral("Error of device installation.\nRepair Error?");
inline const QString DebugWarning =
    QStringLiteral("                       Warning!\nProgramm running in \"Debugging\" mode !!!");
inline const QString AdjustWarning =
    QStringLiteral("                       Warning!\nProgramm running in \"Ajusting\" mode !!!");
QString badFileName(const QString& parameter);
// "  Device Korvane-9 (via COM3) not found."
QString deviceNotFound(const QString& deviceName, int comPortNumber);
inline const QString SettingsWriteError = QStringLiteral("Error of Registry writing");
} // namespace startuptext

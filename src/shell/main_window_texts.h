#pragma once

#include <QString>

// What the main window says to the operator, in one place.
namespace mainwindowtext {
inline const QString Question = QStringLiteral("Are You Sure?");
inline const QString SaveKinetics = QStringLiteral("Save SPR2 ?");
inline const QString SaveNotes = QStringLiteral("The notes hold text that has not been saved.\n"
                                                "Save Notes ?");
inline const QString CommandLogError = QStringLiteral("Error of Form.Create - \n");
inline const QString CloseError = QStringLiteral("Error of programm close.\n");
inline const QString DisposeError = QStringLiteral("Error dispose - \n");
inline const QString ResizeError = QStringLiteral("Error of Form1.Resize\n");
inline const QString HelpNotOpened = QStringLiteral("Help file \"%1\" could not be opened.");
inline const QString ScanError = QStringLiteral("Error of \"Scan\" procedure.\n");
inline const QString OpenTitle = QStringLiteral("Open file");
inline const QString OpenFilter =
    QStringLiteral("Data files (*.sp1;*.sp2;*.spr)|*.sp1;*.sp2;*.spr|All files|*.*");
// The main window's title: the device, and whether it is the simulated one, so that nobody takes
// a training session for a measurement.
inline QString windowTitle(const QString& device, bool simulated) {
    return simulated ? device + QStringLiteral(" (simulated instrument)") : device;
}
} // namespace mainwindowtext

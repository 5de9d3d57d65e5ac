#include "app/application_ui.h"
#include "app/window_wiring_ui.h"
#include "platform/widget_handlers_ui.h"

#include <QApplication>

int main(int argc, char** argv) {
    // A batch export draws offscreen, so it runs where there is no display; so do an analysis
    // and a series.
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--export") == 0 || qstrncmp(argv[i], "--export=", 9) == 0 ||
            qstrcmp(argv[i], "--analyse") == 0 || qstrncmp(argv[i], "--analyse=", 10) == 0 ||
            qstrcmp(argv[i], "--series") == 0 || qstrncmp(argv[i], "--series=", 9) == 0)
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    platform::installWidgetHandlers();

    // Qt has taken its own options out of argv by now.
    QStringList parameters;
    for (int i = 1; i < argc; ++i)
        parameters << QString::fromLocal8Bit(argv[i]);

    ApplicationOptions options;
    options.connectWindows = connectProgramWindows;
    Application application(options);
    return application.run(parameters);
}

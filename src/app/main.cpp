#include "app/application_ui.h"
#include "app/window_wiring_ui.h"
#include "platform/widget_handlers_ui.h"

#include <QApplication>

int main(int argc, char** argv) {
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

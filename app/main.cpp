// The process entry: runs the toolkit's main loop with AppDelegate, which configures the hosted
// services before the root screen exists.
#include <QApplication>
#include <iostream>

#include "app/app_delegate.h"
#include "app/command_line.h"
#include "app/storyboard.h"
#include "platform/qt/qt_device.h"
#include "platform/window.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Lectio");
    QApplication::setOrganizationName("Lectio");

    // Qt has taken its own options out of argv by now.
    const app::CommandLine commandLine =
        app::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (commandLine.help || !commandLine.error.empty()) {
        if (!commandLine.error.empty()) std::cerr << "lectio: " << commandLine.error << "\n";
        (commandLine.help ? std::cout : std::cerr) << app::kUsage;
        return commandLine.help ? 0 : 2;
    }

    lectio::qt::QtDevice device(app::mainStoryboard());
    app::AppDelegate delegate(device.env(), app::chooseServiceConfiguration(commandLine, device.env().resources));
    if (!delegate.application()) return 1;
    delegate.window = &device.window();

    // The main interface: the root screen first.
    device.window().setRootScreen(device.env().storyboard("ViewController", device.env()));
    device.show();
    int status = application.exec();
    delegate.applicationWillTerminate();
    return status;
}

// The process entry: runs the toolkit's main loop with AppDelegate, which configures the hosted
// services before the root screen exists.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QIcon>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/app_delegate.h"
#include "app/command_line.h"
#include "app/hosted_services.h"
#include "app/link_opener.h"
#include "app/quit_guard.h"
#include "app/storyboard.h"
#include "platform/qt/first_frame.h"
#include "platform/password_reset.h"
#include "platform/qt/qt_device.h"
#include "platform/qt/qt_file_opener.h"
#include "platform/qt/single_instance.h"
#include "platform/qt/termination_signals.h"
#include "platform/directory_resources.h"
#include "platform/window.h"
#include "scripture/text_preload.h"
#include "services/network/server_check.h"

// --help, --version and --check-server are answered without a window system, so they work in
// any terminal.
static bool onlyAnswersOnTheCommandLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        for (const char* option : {"-h", "-?", "--help", "--help-all", "-v", "--version", "--check-server"})
            if (std::strcmp(argv[i], option) == 0) return true;
        if (std::strncmp(argv[i], "--check-server=", 15) == 0) return true;
    }
    return false;
}

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName("Lectio");
    QCoreApplication::setOrganizationName("Lectio");
    QCoreApplication::setApplicationVersion(LECTIO_VERSION);
    // Fractional scales (125 %, 150 %) are used as they are, not rounded to whole pixels, so the
    // text is drawn at its true size and sharp.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    const bool commandLineOnly = onlyAnswersOnTheCommandLine(argc, argv);
    // A command-line answer keeps the default: a signal ends it at once.
    if (!commandLineOnly) lectio::qt::catchTerminationSignals();
    const std::string resources = lectio::qt::locateResourceDirectory();
    // The text is parsed on a worker while the toolkit connects to the display; the reading
    // screen takes the result.
    if (auto text = platform::DirectoryResources(resources).pathForResource("web", "xml"); text && !commandLineOnly)
        scripture::preloadBibleText(*text);
    std::unique_ptr<QCoreApplication> application;
    if (commandLineOnly)
        application = std::make_unique<QCoreApplication>(argc, argv);
    else
        application = std::make_unique<QApplication>(argc, argv);
    lectio::qt::quitOnTerminationSignals(application.get());

    // Qt has taken its own options (-platform, -style...) out of the arguments by now.
    QCommandLineParser commandLine;
    commandLine.setApplicationDescription("Lectio, a Bible reader: the World English Bible chapter by chapter.");
    const QCommandLineOption help = commandLine.addHelpOption();
    const QCommandLineOption version = commandLine.addVersionOption();
    QCommandLineOption exitAfterFirstFrame("exit-after-first-frame",
                                           "Quit once the window has drawn its first frame (installation checks).");
    exitAfterFirstFrame.setFlags(QCommandLineOption::HiddenFromHelp);
    commandLine.addOption(exitAfterFirstFrame);
    QCommandLineOption reportFirstFrame("report-first-frame",
                                        "Print the time from process start to the window's first frame and the "
                                        "resident memory then, and quit (start-up benchmark).");
    reportFirstFrame.setFlags(QCommandLineOption::HiddenFromHelp);
    commandLine.addOption(reportFirstFrame);
    QCommandLineOption server("server", "Use the sync server at URL (wss://host[:port][/path]; ws:// only for this computer).", "URL");
    QCommandLineOption dataDirectory("data-dir", "Keep this run's data (the local store, or the server's cache and queued writes) in DIR.", "DIR");
    QCommandLineOption reset("reset", "Open the link of a password-reset mail (lectio://reset#CODE) to set a new password.",
                             "LINK");
    QCommandLineOption checkServer("check-server",
                                   "Check the sync server at URL: the connection and its TLS, the protocol, the "
                                   "round-trip time and whether a sign-in would be possible; one line per check, "
                                   "exit status 0 when all pass, else 1.",
                                   "URL");
    commandLine.addOption(server);
    commandLine.addOption(dataDirectory);
    commandLine.addOption(reset);
    commandLine.addOption(checkServer);
    // The desktop hands a followed lectio:// link over as the only argument.
    commandLine.addPositionalArgument("link", "The same as --reset LINK.", "[LINK]");
    // Usage errors end with status 2 and one line naming the option and the reason.
    if (!commandLine.parse(application->arguments())) {
        std::cerr << "lectio: " << commandLine.errorText().toStdString() << "\n";
        return 2;
    }
    if (commandLine.isSet(help)) commandLine.showHelp(0);
    if (commandLine.isSet(version)) commandLine.showVersion();

    std::vector<std::string> ourOptions;
    for (const auto* option : {&server, &dataDirectory, &checkServer})
        if (commandLine.isSet(*option)) {
            ourOptions.push_back("--" + option->names().front().toStdString());
            ourOptions.push_back(commandLine.value(*option).toStdString());
        }
    if (commandLine.isSet(reset)) {
        ourOptions.push_back("--reset");
        ourOptions.push_back(commandLine.value(reset).toStdString());
    }
    for (const QString& link : commandLine.positionalArguments()) ourOptions.push_back(link.toStdString());
    const app::CommandLine chosen = app::parseCommandLine(ourOptions);
    if (chosen.error.empty() && chosen.checkServerUrl)
        return services::network::checkServer(*chosen.checkServerUrl, std::cout) ? 0 : 1;
    if (const std::string error = chosen.error.empty() ? app::dataDirectoryError(chosen) : chosen.error; !error.empty()) {
        std::cerr << "lectio: " << error << "\n";
        return 2;
    }

    if (resources.empty()) {
        std::cerr << "lectio: the application's resources are missing (looked in "
                  << QDir(QCoreApplication::applicationDirPath()).filePath(LECTIO_RESOURCES_FROM_BINDIR).toStdString()
                  << "); reinstall it\n";
        return 1;
    }
    QGuiApplication::setDesktopFileName("lectio");
    QGuiApplication::setWindowIcon(QIcon(QDir(QString::fromStdString(resources)).filePath("lectio.svg")));

    lectio::qt::QtDevice device(app::mainStoryboard(), resources);
    app::ChosenConfiguration configuration = app::chooseServiceConfiguration(chosen, device.env().resources);
    // One application per data directory: a second launch brings this window forward and ends.
    const std::string link = chosen.link.value_or("");
    lectio::qt::SingleInstance instance(app::dataDirectoryFor(configuration.services), 3000, link);
    if (instance.handedOver()) return 0;
    app::LinkOpener links(device.env());
    lectio::qt::QtFileOpener files;
    platform::attachFileOpener(device.env(), &files);
    instance.onLinkReceived = [&links](const std::string& handedOver) { links.open(handedOver); };
    instance.onActivationRequested = [&device] {
        device.widget().showNormal();
        device.widget().raise();
        device.widget().activateWindow();
    };
    app::AppDelegate delegate(device.env(), std::move(configuration));
    delegate.quitApplication = [&device] { device.widget().close(); };
    if (!delegate.application()) return 1;
    delegate.window = &device.window();
    device.widget().setCloseGuard(app::changesWaitingGuard(device.env(), device.window()));

    // The main interface: the root screen first.
    device.window().setRootScreen(device.env().storyboard("ViewController", device.env()));
    if (commandLine.isSet(reportFirstFrame))
        lectio::qt::reportFirstFrame(device.widget());
    else if (commandLine.isSet(exitAfterFirstFrame))
        lectio::qt::quitAfterFirstFrame(device.widget());
    device.show();
    if (!link.empty()) links.open(link);
    int status = application->exec();
    delegate.applicationWillTerminate();
    return status;
}

// One application per data directory: a second launch for the same data hands over to the
// running process, which brings its window forward, and ends without opening the store.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <string>

#include "platform/qt/single_instance.h"

namespace {

using lectio::qt::SingleInstance;

// The application binary, started on the offscreen platform with its data under `dataHome`,
// and its home, settings and caches beside it rather than the developer's own. The runtime
// directory (where the single-instance socket lives) is this test process's, so that both
// sides meet; the test command gives every test process one of its own.
QProcess* startApplication(const QString& dataHome, QObject* parent, const QStringList& arguments = {}) {
    auto* process = new QProcess(parent);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", dataHome);
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const QString directory = QDir(dataHome).filePath(QString("private-") + variable);
        QDir().mkpath(directory);
        environment.insert(variable, directory);
    }
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    process->setProcessEnvironment(environment);
    process->start(QString::fromUtf8(LECTIO_APP_PATH), arguments);
    return process;
}

// How an ended application process ended: "" for a clean exit with status 0, else what happened
// and what it wrote to its standard error (a sanitizer's report, for one).
std::string problemOfEnd(QProcess& process) {
    std::string problem;
    if (process.state() != QProcess::NotRunning)
        problem = "is still running";
    else if (process.exitStatus() == QProcess::CrashExit)
        problem = "was killed by signal " + std::to_string(process.exitCode());
    else if (process.exitCode() != 0)
        problem = "exited with status " + std::to_string(process.exitCode());
    if (!problem.empty()) problem += "; its standard error:\n" + process.readAllStandardError().toStdString();
    return problem;
}

// Stops a running application as the session's end does (SIGTERM) and judges how it ended.
std::string terminateAndJudge(QProcess& process) {
    process.terminate();
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(5000);
        return "did not end within 30 s of SIGTERM";
    }
    return problemOfEnd(process);
}

// Runs the event loop until `done` holds or `ms` pass.
bool spinUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST(SingleInstance, ALaterLaunchForTheSameDataAsksTheRunningOneToComeForwardAndEnds) {
    QTemporaryDir dataHome;
    const std::string directory = QDir(dataHome.path()).filePath("lectio").toStdString();
    SingleInstance running(directory);
    ASSERT_FALSE(running.handedOver());
    int activations = 0;
    running.onActivationRequested = [&] { ++activations; };

    QObject owner;
    QProcess* later = startApplication(dataHome.path(), &owner);
    ASSERT_TRUE(spinUntil([&] { return later->state() == QProcess::NotRunning; }, 30000)) << "the later launch kept running";
    EXPECT_EQ(problemOfEnd(*later), "");
    EXPECT_EQ(activations, 1);
    EXPECT_FALSE(QFile::exists(QDir(QString::fromStdString(directory)).filePath("lectio.sqlite3")))
        << "the later launch opened no store";
}

TEST(SingleInstance, ALaterLaunchWithAResetLinkHandsTheLinkOver) {
    QTemporaryDir dataHome;
    const std::string directory = QDir(dataHome.path()).filePath("lectio").toStdString();
    SingleInstance running(directory);
    ASSERT_FALSE(running.handedOver());
    int activations = 0;
    std::vector<std::string> links;
    running.onActivationRequested = [&] { ++activations; };
    running.onLinkReceived = [&](const std::string& link) { links.push_back(link); };

    // `lectio --reset LINK`, and LINK alone as the desktop passes a followed link.
    const std::string link = "lectio://reset#" + std::string(64, 'e');
    QObject owner;
    for (const QStringList& arguments : {QStringList{"--reset", QString::fromStdString(link)},
                                         QStringList{QString::fromStdString(link)}}) {
        QProcess* later = startApplication(dataHome.path(), &owner, arguments);
        ASSERT_TRUE(spinUntil([&] { return later->state() == QProcess::NotRunning; }, 30000));
        EXPECT_EQ(problemOfEnd(*later), "");
    }
    EXPECT_EQ(activations, 2);
    EXPECT_EQ(links, (std::vector<std::string>{link, link}));
}

TEST(SingleInstance, TwoApplicationsOnOneDataDirectoryLeaveOneRunning) {
    QTemporaryDir dataHome;
    const QString name = SingleInstance::socketPath(QDir(dataHome.path()).filePath("lectio").toStdString());
    QObject owner;
    QProcess* first = startApplication(dataHome.path(), &owner);
    ASSERT_TRUE(spinUntil(
        [&] {
            QLocalSocket probe;
            probe.connectToServer(name);
            return probe.waitForConnected(50);
        },
        30000))
        << "the first application never served its data directory";

    QProcess* second = startApplication(dataHome.path(), &owner);
    ASSERT_TRUE(spinUntil([&] { return second->state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(problemOfEnd(*second), "");
    ASSERT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(terminateAndJudge(*first), "");
}

TEST(SingleInstance, OtherDirectoriesAndLeftoverSocketsDoNotStopALaunch) {
    QTemporaryDir one, two;
    SingleInstance a(one.path().toStdString());
    SingleInstance b(two.path().toStdString());
    EXPECT_FALSE(a.handedOver());
    EXPECT_FALSE(b.handedOver());
    EXPECT_NE(SingleInstance::serverName(one.path().toStdString()), SingleInstance::serverName(two.path().toStdString()));
    EXPECT_EQ(SingleInstance::serverName(one.path().toStdString() + "/"),
              SingleInstance::serverName(one.path().toStdString()));

    // A socket that accepts but never answers is no running application: the launch takes over.
    QTemporaryDir three;
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(SingleInstance::socketPath(three.path().toStdString())));
    SingleInstance c(three.path().toStdString(), 200);
    EXPECT_FALSE(c.handedOver());
}

}  // namespace

#include "platform/qt/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>

namespace lectio::qt {

namespace {

constexpr char kActivate[] = "activate\n";
constexpr char kActivated[] = "activated\n";

}  // namespace

QString SingleInstance::serverName(const std::string& dataDirectory) {
    const QString absolute = QDir::cleanPath(QDir(QString::fromStdString(dataDirectory)).absolutePath());
    const QByteArray hash = QCryptographicHash::hash(absolute.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    return QStringLiteral("lectio-") + QString::fromLatin1(hash);
}

SingleInstance::SingleInstance(const std::string& dataDirectory, int answerTimeoutMs)
    : name_(serverName(dataDirectory)) {
    if (askRunningInstance(answerTimeoutMs)) {
        handedOver_ = true;
        return;
    }
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(name_)) {
        // The name is taken: by a process that started a moment ago, or left over from one that
        // died (which answers nobody).
        if (askRunningInstance(answerTimeoutMs)) {
            handedOver_ = true;
            return;
        }
        QLocalServer::removeServer(name_);
        server_.listen(name_);
    }
    serve();
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::askRunningInstance(int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(kActivate);
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    // Only an answer proves that a live process serves the directory.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs)) return false;
    }
    return socket.readLine() == kActivated;
}

void SingleInstance::serve() {
    QObject::connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                while (socket->canReadLine()) {
                    if (socket->readLine() != kActivate) continue;
                    socket->write(kActivated);
                    socket->flush();
                    if (onActivationRequested) onActivationRequested();
                }
            });
        }
    });
}

}  // namespace lectio::qt

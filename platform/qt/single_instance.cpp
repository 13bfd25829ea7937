/*
 * Keeps one process per data directory through a Unix-domain stream socket at socketPath. The
 * constructor first asks a running instance to come forward, sending the link if one was given,
 * and binds and listens only when no answer comes. If binding fails, it asks once more, then
 * removes the file and binds again. A listening instance accepts clients from the event loop
 * through socket notifiers and buffers each client's bytes in its Client entry until a whole line
 * arrives. It answers each recognised request with "activated\n" and then runs the callbacks. The
 * destructor closes every client, and removes the socket file only if this process was listening.
 */
#include "platform/qt/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace lectio::qt {

namespace {

// A launch sends "activate\n", or "open LINK\n" to have a link opened too; the running
// process answers "activated\n".
constexpr char kActivate[] = "activate\n";
constexpr char kOpen[] = "open ";
constexpr char kActivated[] = "activated\n";
// The 8 bytes cover "open " and the newline, with room to spare: a 2048-byte link makes a
// 2054-byte line.
constexpr std::size_t kLongestLine = SingleInstance::kLongestLink + 8;  // anything longer is not our protocol

// False when the path and its terminating NUL would not fit in sun_path; the socket is then
// neither asked nor bound.
bool addressFor(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Writes all of `text` within the time left; false on error or timeout.
bool writeAll(int fd, std::string_view text, QElapsedTimer& timer, int timeoutMs) {
    while (!text.empty()) {
        // MSG_NOSIGNAL makes a peer that has gone away give an error here instead of a SIGPIPE
        // that would end the process.
        const ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        if (n > 0) {
            text.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        // A would-block or interrupted send waits for room until the deadline, which is shared
        // with the rest of the exchange through `timer`.
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        pollfd p{fd, POLLOUT, 0};
        const int left = timeoutMs - static_cast<int>(timer.elapsed());
        if (left <= 0 || ::poll(&p, 1, left) <= 0) return false;
    }
    return true;
}

}  // namespace

struct SingleInstance::Client {
    std::unique_ptr<QSocketNotifier> notifier;
    std::string pending;
};

QString SingleInstance::serverName(const std::string& dataDirectory) {
    const QString absolute = QDir::cleanPath(QDir(QString::fromStdString(dataDirectory)).absolutePath());
    // The first 24 hex digits of the SHA-256 of the path keep the name short enough for sun_path,
    // while two directories still get different names.
    const QByteArray hash = QCryptographicHash::hash(absolute.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    return QStringLiteral("lectio-") + QString::fromLatin1(hash);
}

QString SingleInstance::socketPath(const std::string& dataDirectory) {
    // In a directory nobody else may enter, another user cannot take the name first and answer
    // for a running application.
    QString directory = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Without a runtime directory, the socket goes to the shared temporary directory.
    if (directory.isEmpty()) directory = QDir::tempPath();
    return QDir(directory).filePath(serverName(dataDirectory));
}

SingleInstance::SingleInstance(const std::string& dataDirectory, int answerTimeoutMs, std::string link)
    : path_(socketPath(dataDirectory).toStdString()), link_(std::move(link)) {
    // A link that is too long or holds a line break would break the one-line protocol, so it is
    // dropped and the launch only asks for activation.
    if (link_.size() > kLongestLink || link_.find_first_of("\r\n") != std::string::npos) link_.clear();
    if (askRunningInstance(answerTimeoutMs)) {
        handedOver_ = true;
        return;
    }
    // Binding fails when the file already exists, whether or not anyone still serves it.
    if (!listen()) {
        // The name is taken: by a process that started a moment ago, or left over from one that
        // died (which answers nobody).
        if (askRunningInstance(answerTimeoutMs)) {
            handedOver_ = true;
            return;
        }
        ::unlink(path_.c_str());
        // Removing the file first lets the bind succeed; if this one fails too, the process runs
        // without serving the directory.
        listen();
    }
}

// Clients are closed before the listener, and the notifiers are released before their descriptors
// close.
SingleInstance::~SingleInstance() {
    while (!clients_.empty()) closeClient(clients_.begin()->first);
    if (listener_ >= 0) {
        listenerNotifier_.reset();
        ::close(listener_);
        ::unlink(path_.c_str());
    }
}

bool SingleInstance::askRunningInstance(int timeoutMs) const {
    sockaddr_un address;
    if (!addressFor(path_, address)) return false;
    // Non-blocking, so that every wait below goes through poll with the time that is left.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    QElapsedTimer timer;
    timer.start();
    bool answered = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        writeAll(fd, link_.empty() ? std::string(kActivate) : kOpen + link_ + "\n", timer, timeoutMs)) {
        // Only an answer proves that a live process serves the directory.
        std::string line;
        // Reads until a newline or the longest allowed line, so a peer that sends endless bytes
        // cannot keep this loop going.
        while (line.find('\n') == std::string::npos && line.size() < kLongestLine) {
            pollfd p{fd, POLLIN, 0};
            const int left = timeoutMs - static_cast<int>(timer.elapsed());
            if (left <= 0 || ::poll(&p, 1, left) <= 0) break;
            char buffer[kLongestLine];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n > 0) line.append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 || (errno != EAGAIN && errno != EINTR)) break;
        }
        // Anything other than exactly "activated\n", including a timeout or a closed connection,
        // counts as no running instance.
        answered = line == kActivated;
    }
    ::close(fd);
    return answered;
}

bool SingleInstance::listen() {
    sockaddr_un address;
    if (!addressFor(path_, address)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    // Only this user may connect: the socket is made without permissions for anyone else.
    const mode_t formerMask = ::umask(077);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(formerMask);
    // A backlog of 8 lets several launches queue up while the event loop is busy.
    if (!bound || ::listen(fd, 8) != 0) {
        ::close(fd);
        return false;
    }
    listener_ = fd;
    // The notifier fires on the main thread when connections are waiting; acceptClients then takes
    // all of them.
    listenerNotifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(listenerNotifier_.get(), &QSocketNotifier::activated, this, [this] { acceptClients(); });
    return true;
}

void SingleInstance::acceptClients() {
    for (;;) {
        // Accepts until the queue is empty (accept4 fails with EAGAIN on the non-blocking
        // listener); each client gets its own notifier, keyed by its descriptor.
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        auto client = std::make_unique<Client>();
        client->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(client->notifier.get(), &QSocketNotifier::activated, this, [this, fd] { readClient(fd); });
        clients_[fd] = std::move(client);
    }
}

void SingleInstance::readClient(int fd) {
    auto it = clients_.find(fd);
    if (it == clients_.end()) return;
    Client& client = *it->second;
    char buffer[kLongestLine];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    // End of stream or a real error closes the client; a would-block or interrupted read only
    // waits for the next notification.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return closeClient(fd);
    if (n < 0) return;
    client.pending.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end; (end = client.pending.find('\n')) != std::string::npos;) {
        const std::string line = client.pending.substr(0, end + 1);
        client.pending.erase(0, end + 1);
        // sizeof kOpen is 6, counting the NUL, so "open X\n" (7 bytes) passes while "open \n" with
        // an empty link does not.
        const bool opens = line.rfind(kOpen, 0) == 0 && line.size() > sizeof kOpen;
        // Unknown lines are skipped without an answer.
        if (line != kActivate && !opens) continue;
        QElapsedTimer timer;
        timer.start();
        // The answer comes before the callbacks, so the waiting launch can end while this process
        // brings its window forward.
        writeAll(fd, kActivated, timer, 1000);
        if (onActivationRequested) onActivationRequested();
        // substr(5, size - 6) drops "open " and the newline: "open X\n" yields "X".
        if (opens && onLinkReceived) onLinkReceived(line.substr(sizeof kOpen - 1, line.size() - sizeof kOpen));
    }
    // Leftover bytes with no newline beyond the longest line close the client, which bounds each
    // client's buffer.
    if (client.pending.size() > kLongestLine) closeClient(fd);
}

void SingleInstance::closeClient(int fd) {
    auto it = clients_.find(fd);
    if (it == clients_.end()) return;
    // The notifier goes before the descriptor closes, so it never watches a descriptor that is
    // closed or reused.
    it->second->notifier.reset();
    clients_.erase(it);
    ::close(fd);
}

}  // namespace lectio::qt

#pragma once
// One application per data directory. Two processes on one data directory would each keep a
// copy of the store (the second one cut off from the saved file), and their windows would
// drift apart. So the first process started for a directory serves a local socket named after
// that directory; a later launch for the same directory asks it to bring its window forward,
// waits for its answer, and ends without opening anything.
//
// A later launch may hand a link over with its request ("lectio --reset lectio://reset#CODE",
// or the desktop following the link): the running process opens it.
//
// A socket left behind by a process that died answers nobody; the next launch takes its name.
// The socket is a plain Unix-domain socket in the temporary directory (where Qt's local sockets
// of the same name live), served through the event loop; the toolkit's network module, and the
// libraries it pulls in, stay out of the program's start-up.
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>

class QSocketNotifier;

namespace lectio::qt {

class SingleInstance : public QObject {
public:
    // Becomes the directory's instance, or hands over to the process that already is.
    // `link`: handed over to the running process, if there is one, to open.
    explicit SingleInstance(const std::string& dataDirectory, int answerTimeoutMs = 3000, std::string link = {});
    ~SingleInstance() override;

    // True when another process serves this directory and has been asked to come forward:
    // this process should end now.
    bool handedOver() const { return handedOver_; }

    // Runs on the main thread each time a later launch for the same directory hands over.
    std::function<void()> onActivationRequested;
    // Runs on the main thread with each link a later launch hands over (after its activation).
    std::function<void(const std::string& link)> onLinkReceived;

    // Links longer than this, or with a line break, are not handed over.
    static constexpr std::size_t kLongestLink = 2048;

    // The socket name of a data directory (its absolute, normalised path, hashed).
    static QString serverName(const std::string& dataDirectory);
    // Where that socket lives: the user's private runtime directory (XDG_RUNTIME_DIR, which
    // only the user may enter and which is emptied when the session ends), or the temporary
    // directory where there is none.
    static QString socketPath(const std::string& dataDirectory);

private:
    struct Client;
    bool askRunningInstance(int timeoutMs) const;
    bool listen();
    void acceptClients();
    void readClient(int fd);
    void closeClient(int fd);

    std::string path_;  // the socket's file
    std::string link_;  // to hand over
    int listener_ = -1;
    std::unique_ptr<QSocketNotifier> listenerNotifier_;
    std::map<int, std::unique_ptr<Client>> clients_;
    bool handedOver_ = false;
};

}  // namespace lectio::qt

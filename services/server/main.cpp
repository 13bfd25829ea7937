// lectio-server: the networked sync service (docs/SERVER.md).
//   lectio-server [--config FILE] --database CONNINFO [--listen ADDRESS:PORT] [--smtp URL] ...
#include <malloc.h>
#include <sys/resource.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "services/server/config_file.h"
#include "services/server/reset_page/reset_http_server.h"
#include "services/server/sync_server.h"

namespace {

// Printed to stdout for --help and after most argument errors on stderr. Nothing checks it against
// the parsing loop below, so an option added there must be added here by hand.
constexpr const char* kUsage =
    "usage: lectio-server --database CONNINFO [options]\n"
    "  --config FILE           read options from FILE (name = value a line, as the options below\n"
    "                          without their dashes); options given on the command line win\n"
    "  --has-database          only check that the configuration names a database (status 0), or\n"
    "                          say that it does not (status 1); the service unit waits for it\n"
    "  --database CONNINFO     libpq connection string or URI (default: $LECTIO_DATABASE)\n"
    "  --listen ADDRESS:PORT   where to accept connections (default 127.0.0.1:8765; port 0: any)\n"
    "  --smtp URL              mail relay for password resets, e.g. smtp://localhost:25\n"
    "  --smtp-user NAME        login at the relay; the password is read from $LECTIO_SMTP_PASSWORD\n"
    "  --smtp-allow-plaintext  send through a relay beyond loopback even without TLS (not advised)\n"
    "  --mail-from ADDRESS     sender of the reset mails (default no-reply@lectio.invalid)\n"
    "  --outbox DIR            where reset mails go without a relay, or when it refuses them\n"
    "  --reset-listen ADDRESS:PORT  serve the reset page (GET and POST /reset) there (default: none)\n"
    "  --public-url URL        the public address the reset page is reached at (https://host), whose\n"
    "                          /reset the reset mails link to (default: the mails carry the code alone)\n"
    "  --reset-limit-code N    reset page posts per code per hour (default 5)\n"
    "  --password-cost interactive|minimum   Argon2id limits for new hashes (default interactive)\n"
    "  --account-threads N     threads for sign-up and sign-in (password hashing; default 2)\n"
    "  --frame-threads N       threads that decode large request frames (default 2)\n"
    "  --session-idle SECONDS  a sign-in token unused this long expires (default 2592000: 30 days)\n"
    "  --account-limit-client N   account requests per client address per minute (default 30)\n"
    "  --account-limit-address N  account requests per email address (per account for an address\n"
    "                          change) per hour, each operation apart (default 10)\n"
    "  --idle-timeout SECONDS  close connections silent this long (default 60)\n"
    "  --handshake-timeout SECONDS  drop connections that have not upgraded by then (default 10)\n"
    "  --max-frame BYTES       largest request frame (default 1048576)\n"
    "  --rate N                requests per second per connection (default 5000; bursts twice that)\n"
    "  --max-record BYTES      largest record (JSON size) a write may make (default 33554432)\n"
    "  --max-observers N       observations per connection (default 256)\n"
    "  --max-held-output BYTES output per connection waiting for a commit (default 67108864)\n"
    "  --max-output BYTES      output per connection waiting for the reader (default 67108864)\n"
    "  --pause-reading BYTES   output at which a connection's requests wait (default 1048576)\n"
    "  --stall-timeout SECONDS drop a connection that takes no output this long (default 60)\n"
    "  --max-batch-writes N    writes per commit (default 4096)\n"
    "  --max-batch-rows N      row changes per commit (default 100000; its last write may pass it)\n"
    "  --max-connections N     connections in total (default 10000)\n"
    "  --max-connections-per-address N   connections per client address (default 256)\n"
    "  --trusted-proxy ADDRESS a proxy whose X-Forwarded-For names the client; repeatable;\n"
    "                          \"none\" trusts none (default 127.0.0.1 and ::1)\n"
    "  --max-upgrade-body BYTES  body an upgrade request may carry (default 0)\n";

// A non-negative whole number (std::stoul would take "-1" as a huge one).
std::size_t count(const std::string& text) {
    // Only digits pass, so "-1", "+5", " 5" and "" throw here. A number too large for stoull
    // throws out_of_range. Either one reaches main's catch as "bad value for".
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) throw std::invalid_argument(text);
    return std::stoull(text);
}

// Splits at the last colon, so "[::1]:8765" gives address "::1" and port 8765. Brackets are
// stripped only when both are there with something between. Port 0 is accepted. No colon, a bad
// port, or an empty address like ":80" returns false, though address may already be overwritten.
bool parseEndpoint(const std::string& text, std::string& address, unsigned short& port) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    address = text.substr(0, colon);
    if (address.size() > 2 && address.front() == '[' && address.back() == ']') address = address.substr(1, address.size() - 2);
    try {
        // stoi throws when the text has no digits or is out of int range. The catch below turns
        // that into false.
        const int p = std::stoi(text.substr(colon + 1));
        if (p < 0 || p > 65535) return false;
        port = static_cast<unsigned short>(p);
    } catch (...) {
        return false;
    }
    return !address.empty();
}

// The reset page's public address: https://, or http:// for this computer only (tests, trials).
bool acceptablePublicUrl(const std::string& url) {
    if (url.rfind("https://", 0) == 0) return url.size() > 8;
    for (const char* local : {"http://localhost", "http://127.", "http://[::1]"})
        if (url.rfind(local, 0) == 0) return true;
    return false;
}

// Every connection is a file descriptor: take as many as the system allows.
void raiseDescriptorLimit() {
    // The soft limit is lifted to the hard limit. If either call fails, the server keeps the limit
    // it started with and reports nothing.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Frames, answers and records of megabytes come and go. glibc would raise its mmap
    // threshold after the first one is freed and then keep such blocks in its heaps, where they
    // fragment and are not given back; a fixed threshold returns each one to the system when it
    // is freed. Fewer arenas than one per thread keep the freed space in fewer places.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_ARENA_MAX, 2);
    // The environment is read before any option, so --database or a database line in the file
    // overrides LECTIO_DATABASE.
    services::server::ServerOptions options;
    std::optional<services::server::ResetPageOptions> resetPage;
    double resetPostsPerCodeHour = 5;
    if (const char* database = std::getenv("LECTIO_DATABASE")) options.conninfo = database;
    if (const char* password = std::getenv("LECTIO_SMTP_PASSWORD")) options.mail.password = password;
    // The configuration file's options come first, so that the command line's override them.
    std::vector<std::string> commandLine(argv + 1, argv + argc);
    // Gets every command-line argument except --config FILE and --has-database, in order. The
    // file's arguments are put in front of them later.
    std::vector<std::string> args;
    std::string configFile;
    bool onlyCheckDatabase = false;
    // First pass: --config and --has-database are taken out wherever they appear. A repeated
    // --config keeps the last file. A --config at the very end exits with status 2.
    for (std::size_t i = 0; i < commandLine.size(); ++i) {
        if (commandLine[i] == "--config" && i + 1 < commandLine.size()) configFile = commandLine[++i];
        else if (commandLine[i] == "--config") {
            std::cerr << "lectio-server: --config needs a value\n" << kUsage;
            return 2;
        } else if (commandLine[i] == "--has-database") onlyCheckDatabase = true;
        else args.push_back(commandLine[i]);
    }
    // The index in args where the command line's arguments begin. It stays 0 without a file.
    // Example: 4 from the file and 3 from the command line put indices 0-3 in the file and 4-6 on
    // the command line.
    std::size_t fromCommandLine = 0;
    if (!configFile.empty()) {
        std::ifstream file(configFile);
        if (!file) {
            std::cerr << "lectio-server: cannot read the configuration " << configFile << "\n";
            return 2;
        }
        // A non-empty error stops startup with status 2 before any option is applied.
        auto read = services::server::readConfigArguments(file);
        if (!read.error.empty()) {
            std::cerr << "lectio-server: " << configFile << ": " << read.error << "\n";
            return 2;
        }
        fromCommandLine = read.arguments.size();
        // Put first, so a command-line option that sets the same field is read later and
        // overwrites the file's value.
        args.insert(args.begin(), read.arguments.begin(), read.arguments.end());
    }
    bool trustedGiven = false;  // the first --trusted-proxy of each source replaces the list before it
    for (std::size_t i = 0; i < args.size(); ++i) {
        // At the first command-line argument the flag resets. If the file gives proxies A and B
        // and the command line gives C, the list is C alone. If neither gives one, the defaults
        // remain.
        if (i == fromCommandLine) trustedGiven = false;
        const std::string arg = args[i];
        // Errors in the file's options name the file: its lines are turned into these arguments.
        const std::string source = i < fromCommandLine ? configFile + ": " : std::string();
        // Moves i past the value so the loop does not read it as an option. A missing value exits
        // the whole process with status 2 from inside the lambda.
        const auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) {
                std::cerr << "lectio-server: " << source << arg << " needs a value\n" << kUsage;
                std::exit(2);
            }
            return args[++i];
        };
        // Every throw from stod, stoul, count or the range checks below lands in one catch, which
        // reports "bad value for" the option and exits with status 2.
        try {
            if (arg == "--database") options.conninfo = value();
            else if (arg == "--listen") {
                if (!parseEndpoint(value(), options.address, options.port)) {
                    std::cerr << "lectio-server: " << source << "--listen wants ADDRESS:PORT\n";
                    return 2;
                }
            } else if (arg == "--smtp") options.mail.smtpUrl = value();
            else if (arg == "--smtp-user") options.mail.username = value();
            else if (arg == "--smtp-allow-plaintext") options.mail.allowPlaintext = true;
            else if (arg == "--mail-from") options.mail.from = value();
            else if (arg == "--outbox") options.mail.outboxDirectory = value();
            else if (arg == "--reset-listen") {
                // emplace resets the reset page's options to their defaults, so a repeated
                // --reset-listen keeps only the last address.
                resetPage.emplace();
                if (!parseEndpoint(value(), resetPage->address, resetPage->port)) {
                    std::cerr << "lectio-server: " << source << "--reset-listen wants ADDRESS:PORT\n";
                    return 2;
                }
            } else if (arg == "--public-url") {
                std::string url = value();
                while (!url.empty() && url.back() == '/') url.pop_back();
                if (!acceptablePublicUrl(url)) {
                    std::cerr << "lectio-server: " << source << "--public-url wants https://HOST[:PORT][/PATH] (http:// only for "
                                 "localhost)\n";
                    return 2;
                }
                // The link base is set even without --reset-listen. Main then only warns, after
                // the servers are set up.
                options.mail.resetLinkBase = url + "/reset";
            } else if (arg == "--reset-limit-code") {
                // Written as !(x >= 1) so that "nan", which stod accepts, fails along with 0.5 or
                // 0.
                resetPostsPerCodeHour = std::stod(value());
                if (!(resetPostsPerCodeHour >= 1)) throw std::invalid_argument(arg);
            }
            else if (arg == "--password-cost") {
                const std::string cost = value();
                if (cost == "minimum") options.passwordCost = services::embedded::PasswordHashCost::minimum;
                else if (cost == "interactive") options.passwordCost = services::embedded::PasswordHashCost::interactive;
                else {
                    std::cerr << "lectio-server: " << source << "--password-cost is interactive or minimum\n";
                    return 2;
                }
            } else if (arg == "--account-threads") {
                // stoul turns "-1" into the largest unsigned long, which the upper bound of 64
                // then refuses.
                options.accountThreads = std::stoul(value());
                if (options.accountThreads < 1 || options.accountThreads > 64) throw std::invalid_argument(arg);
            } else if (arg == "--frame-threads") {
                options.frameThreads = std::stoul(value());
                if (options.frameThreads < 1 || options.frameThreads > 64) throw std::invalid_argument(arg);
            } else if (arg == "--session-idle") {
                options.sessionIdleSeconds = std::stod(value());
                // !(x > 0) refuses 0, negative values and NaN.
                if (!(options.sessionIdleSeconds > 0)) throw std::invalid_argument(arg);
            } else if (arg == "--account-limit-client") {
                options.accountRequestsPerClientMinute = std::stod(value());
                if (!(options.accountRequestsPerClientMinute >= 1)) throw std::invalid_argument(arg);
            } else if (arg == "--account-limit-address") {
                options.accountRequestsPerAddressHour = std::stod(value());
                if (!(options.accountRequestsPerAddressHour >= 1)) throw std::invalid_argument(arg);
            } else if (arg == "--idle-timeout") options.session.idleSeconds = std::stod(value());
            else if (arg == "--handshake-timeout") options.session.handshakeSeconds = std::stod(value());
            else if (arg == "--max-frame") {
                // One value bounds both the request limits and the session's frame size, so the
                // two cannot disagree.
                options.limits.maxFrameBytes = std::stoul(value());
                options.session.maxFrameBytes = options.limits.maxFrameBytes;
            } else if (arg == "--rate") {
                options.session.requestsPerSecond = std::stod(value());
                // The burst is derived from the rate, not set on its own: --rate 100 allows bursts
                // of 200.
                options.session.requestBurst = 2 * options.session.requestsPerSecond;
            } else if (arg == "--max-record") options.limits.maxRecordBytes = count(value());
            else if (arg == "--max-observers") options.maxObserversPerConnection = count(value());
            else if (arg == "--max-held-output") options.session.maxHeldBytes = count(value());
            else if (arg == "--max-output") options.session.maxOutputBytes = count(value());
            else if (arg == "--pause-reading") options.session.pauseReadingBytes = count(value());
            else if (arg == "--stall-timeout") options.session.stallSeconds = std::stod(value());
            else if (arg == "--max-batch-writes") options.maxBatchWrites = std::max<std::size_t>(1, count(value()));
            else if (arg == "--max-batch-rows") options.maxBatchRows = std::max<std::size_t>(1, count(value()));
            else if (arg == "--max-connections") options.maxConnections = count(value());
            else if (arg == "--max-connections-per-address") options.maxConnectionsPerAddress = count(value());
            else if (arg == "--trusted-proxy") {
                // "none" empties the list without adding to it. Given after another proxy in the
                // same source, it leaves the list empty. Given first, any proxies after it in that
                // source are kept.
                const std::string proxy = value();
                if (!trustedGiven) options.trustedProxies.clear();
                trustedGiven = true;
                if (proxy != "none") options.trustedProxies.push_back(proxy);
            } else if (arg == "--max-upgrade-body") options.session.maxUpgradeBodyBytes = count(value());
            else if (arg == "-h" || arg == "--help") {
                // Reached only if no earlier argument failed, since errors exit before --help is
                // seen.
                std::cout << kUsage;
                return 0;
            } else {
                std::cerr << "lectio-server: " << source << "unknown option " << arg << "\n" << kUsage;
                return 2;
            }
        } catch (const std::exception&) {
            std::cerr << "lectio-server: " << source << "bad value for " << arg << "\n";
            return 2;
        }
    }
    // Checked only after every option has been parsed, so a bad option still exits with status 2.
    // A database from the environment, the file or the command line gives status 0.
    if (onlyCheckDatabase) {
        if (!options.conninfo.empty()) return 0;
        std::cerr << "lectio-server: no database is set" << (configFile.empty() ? "" : " in " + configFile)
                  << ": the server does not start until one is\n";
        return 1;
    }
    if (options.conninfo.empty()) {
        std::cerr << "lectio-server: no database: set database in the configuration, pass --database or set "
                     "LECTIO_DATABASE\n" << kUsage;
        return 2;
    }
    // Raised before the servers open any socket, so that every connection gets the new limit.
    raiseDescriptorLimit();

    // The concurrency hint is 1 because only io.run() at the end drives it. Both servers and the
    // signal handler share this one thread.
    boost::asio::io_context io(1);
    services::server::SyncServer server(io, options);
    // start() returns "" on success, otherwise the reason. Startup failures exit with status 1,
    // usage errors with 2.
    if (auto problem = server.start(); !problem.empty()) {
        std::cerr << "lectio-server: " << problem << "\n";
        return 1;
    }
    std::unique_ptr<services::server::ResetHttpServer> resetServer;
    if (resetPage) {
        // Copied here after all options are parsed, so --reset-limit-code and --trusted-proxy
        // apply whether they come before or after --reset-listen.
        resetPage->postsPerCodeHour = resetPostsPerCodeHour;
        resetPage->trustedProxies = options.trustedProxies;
        // The page's requests of any kind allow at least the client's account requests.
        resetPage->requestsPerClientMinute =
            std::max(resetPage->requestsPerClientMinute, 2 * options.accountRequestsPerClientMinute);
        // The callback holds server by reference. server is declared first and so is destroyed
        // after resetServer, which keeps the reference valid while resetServer exists.
        resetServer = std::make_unique<services::server::ResetHttpServer>(
            io, *resetPage,
            [&server](const std::string& client, const std::string& code, const std::string& password, auto done) {
                server.redeemResetCode(client, code, password, std::move(done));
            });
        if (auto problem = resetServer->start(); !problem.empty()) {
            std::cerr << "lectio-server: " << problem << "\n";
            return 1;
        }
        // Prints the bound port from the server, which is what differs from the option when port 0
        // let the system choose one.
        std::cout << "lectio-server: reset page on " << resetPage->address << ":" << resetServer->port() << std::endl;
    } else if (!options.mail.resetLinkBase.empty()) {
        std::cerr << "lectio-server: --public-url names a reset page that this process does not serve "
                     "(no --reset-listen); another process must\n";
    }
    // SIGINT or SIGTERM stops io, run() returns, and the destructors run as main returns 0.
    boost::asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&io](const boost::system::error_code&, int) { io.stop(); });
    // std::endl flushes, so whatever reads stdout sees the line before io.run() blocks.
    std::cout << "lectio-server: listening on " << options.address << ":" << server.port() << std::endl;
    io.run();
    return 0;
}

// lectio-admin: support and backup for the embedded services' data directory, or for
// lectio-server's database (--database CONNINFO).
//   lectio-admin [--data-dir DIR | --database CONNINFO] list
//   lectio-admin [--data-dir DIR] show UID|EMAIL
//   lectio-admin [--data-dir DIR] import FILE|-
//   lectio-admin [--data-dir DIR] reset-password CODE   (new password read from standard input)
//   lectio-admin --database CONNINFO sign-out UID|EMAIL  (ends every session of the reader)
// The data directory is locked while the application runs; close it first.
#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "services/configuration.h"
#include "tools/admin/admin_commands.h"
#include "tools/admin/server_backend.h"

namespace {

constexpr const char* kUsage =
    "usage: lectio-admin [--data-dir DIR | --database CONNINFO] COMMAND\n"
    "  list                   the accounts: uid, email address, creation time\n"
    "  show UID|EMAIL         one user's account and record as JSON\n"
    "  import FILE|-          restore a user from the JSON that show prints\n"
    "  reset-password CODE    set a new password (read from standard input) with a reset code\n"
    "  sign-out UID|EMAIL     end every sign-in session of a reader, also on open connections\n"
    "                         (lectio-server's database only)\n"
    "DIR defaults to the user's data directory ($XDG_DATA_HOME/lectio or ~/.local/share/lectio).\n"
    "CONNINFO is lectio-server's PostgreSQL database (a libpq connection string or URI).\n";

// Copies the whole stream through its buffer until end of input, so an empty file or empty
// standard input yields "".
std::string readAll(std::istream& in) {
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// Options may come before, between or after the command words, and every argument that is not an
// option becomes a command word; then the command is checked by its word count, a backend is
// chosen, and the command is dispatched.
int main(int argc, char** argv) {
    std::string dataDirectory;
    std::string database;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A "--data-dir" or "--database" with nothing after it is kept as a command word instead,
        // so "list --data-dir" has two words and ends in the usage.
        if (arg == "--data-dir" && i + 1 < argc) {
            dataDirectory = argv[++i];
        } else if (arg == "--database" && i + 1 < argc) {
            database = argv[++i];
        } else if (arg.rfind("--data-dir=", 0) == 0) {
            // 11 is the length of "--data-dir=", so "--data-dir=/tmp/x" gives "/tmp/x".
            dataDirectory = arg.substr(11);
        } else if (arg == "-h" || arg == "--help") {
            std::cout << kUsage;
            return lectio_admin::kOk;
        } else {
            words.push_back(arg);
        }
    }
    // The command counts as a word, so "show" with its operand needs exactly 2 and "list" exactly
    // 1.
    const auto needs = [&](std::size_t count) { return words.size() == count; };
    // A missing operand or an extra word both fail here; for example, "show a b" prints the usage
    // and exits with kUsage.
    if (words.empty() || !((words[0] == "list" && needs(1)) || (words[0] == "show" && needs(2)) ||
                           (words[0] == "import" && needs(2)) || (words[0] == "reset-password" && needs(2)) ||
                           (words[0] == "sign-out" && needs(2)))) {
        std::cerr << kUsage;
        return lectio_admin::kUsage;
    }
    // Declared before `services` so it is destroyed after it, since the embedded backend is built
    // from a reference to these services.
    std::shared_ptr<services::embedded::EmbeddedServices> embedded;
    std::unique_ptr<lectio_admin::AdminBackend> services;
    // When both options are given, --database wins and the data directory is ignored.
    if (!database.empty()) {
        std::string problem;
        services = lectio_admin::serverBackend(database, problem);
        if (!services) {
            std::cerr << "lectio-admin: cannot use the database: " << problem << "\n";
            return lectio_admin::kFailed;
        }
    } else {
        // The default location can itself be empty, which the next check reports as a usage error.
        if (dataDirectory.empty()) dataDirectory = services::defaultDataDirectory();
        if (dataDirectory.empty()) {
            std::cerr << "lectio-admin: no data directory: pass --data-dir\n";
            return lectio_admin::kUsage;
        }
        embedded = services::embedded::EmbeddedServices::open({dataDirectory});
        // The opened services report failure through isConnected and problem rather than through a
        // null pointer.
        if (!embedded->isConnected()) {
            std::cerr << "lectio-admin: cannot open " << dataDirectory << ": " << embedded->problem() << "\n";
            return lectio_admin::kFailed;
        }
        services = lectio_admin::embeddedBackend(*embedded);
    }

    const std::string& command = words[0];
    if (command == "list") return lectio_admin::listAccounts(*services, std::cout, std::cerr);
    if (command == "show") return lectio_admin::showUser(*services, words[1], std::cout, std::cerr);
    if (command == "sign-out") return lectio_admin::signOutEverywhere(*services, words[1], std::cout, std::cerr);
    if (command == "import") {
        std::string json;
        // "-" reads the JSON from standard input instead of a file.
        if (words[1] == "-") {
            json = readAll(std::cin);
        } else {
            // Binary mode passes the file's bytes unchanged to the JSON reader.
            std::ifstream in(words[1], std::ios::binary);
            if (!in) {
                std::cerr << "lectio-admin: cannot read " << words[1] << "\n";
                return lectio_admin::kFailed;
            }
            json = readAll(in);
        }
        return lectio_admin::importUser(*services, json, std::cout, std::cerr);
    }
    // Only reset-password reaches this point, since the check above admitted five commands and the
    // other four have returned. One line is read, without its newline.
    std::string password;
    std::getline(std::cin, password);
    // Seconds since the epoch, fractions included, as the backends expect in `now`.
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    return lectio_admin::resetPassword(*services, words[1], password, now, std::cout, std::cerr);
}

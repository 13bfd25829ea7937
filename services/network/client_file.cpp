/*
 * Keeps a device's copy of one sync server in a SQLite file: cached nodes through NodeTable,
 * complete paths, the queue of unacknowledged writes, the session and the writer row. open must
 * succeed first: it takes an exclusive flock on a sibling .lock file, switches the database to WAL
 * with automatic checkpoints off, and creates or upgrades the schema in one transaction. Each
 * later change reports its outcome through committed, which wakes the checkpointer; saveCache
 * groups its changes into one transaction. The destructor stops the checkpointer and closes the
 * connection before the lock file is closed.
 */
#include "services/network/client_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <utility>

#include <sqlite3.h>

namespace services::network {

namespace {

constexpr int kSchemaVersion = 2;

// Every statement is IF NOT EXISTS, so running the whole text on each open adds what a new or
// version-1 file lacks and leaves the rest alone. The trigger keeps next_sequence above every
// queued sequence: inserting sequence 7 while it is 5 makes it 8, and deleting rows never lowers
// it.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS known_path (path TEXT PRIMARY KEY NOT NULL) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS pending_write (
    sequence INTEGER PRIMARY KEY,
    token    TEXT NOT NULL,
    kind     TEXT NOT NULL,   -- 'set', 'update', 'remove' or 'signOut'
    path     TEXT NOT NULL,
    value    TEXT NOT NULL    -- JSON
);
CREATE TABLE IF NOT EXISTS session (
    id    INTEGER PRIMARY KEY CHECK (id = 1),
    token TEXT NOT NULL,
    uid   TEXT NOT NULL,
    email TEXT NOT NULL
);
-- This device as the writer of its writes (version 2): the server recognises a write resent
-- after a lost answer by the writer and the write's sequence, so sequences never go back, even
-- when the queue has emptied.
CREATE TABLE IF NOT EXISTS writer (
    id            INTEGER PRIMARY KEY CHECK (id = 1),
    name          TEXT NOT NULL,
    next_sequence INTEGER NOT NULL
);
CREATE TRIGGER IF NOT EXISTS writer_follows_queue AFTER INSERT ON pending_write BEGIN
    UPDATE writer SET next_sequence = max(next_sequence, NEW.sequence + 1);
END;
)sql";

// These names are what pending_write.kind stores; kindNamed maps the stored text back, so they
// must not change.
const char* kindName(QueuedWrite::Kind kind) {
    switch (kind) {
        case QueuedWrite::Kind::set: return "set";
        case QueuedWrite::Kind::update: return "update";
        case QueuedWrite::Kind::remove: return "remove";
        case QueuedWrite::Kind::signOut: return "signOut";
    }
    return "";
}

// An unknown name gives nullopt, which loadQueue takes as a damaged row.
std::optional<QueuedWrite::Kind> kindNamed(const std::string& name) {
    for (auto kind : {QueuedWrite::Kind::set, QueuedWrite::Kind::update, QueuedWrite::Kind::remove,
                      QueuedWrite::Kind::signOut})
        if (name == kindName(kind)) return kind;
    return std::nullopt;
}

// Letters, digits, dots and hyphens stay and every other byte becomes '_', so host "a:b/c" gives
// "a_b_c" and cannot add a directory level.
std::string safeName(const std::string& text) {
    std::string out;
    for (char c : text) out += std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' ? c : '_';
    return out;
}

}  // namespace

std::string newWriterName() {
    // 128 random bits: two devices never share a name.
    std::random_device random;
    std::string name;
    constexpr char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 32; ++i) name += kHex[random() % 16];
    return name;
}

// Host "localhost" and port "8080" give <dataDirectory>/servers/localhost_8080.sqlite3.
std::string clientFilePath(const std::string& dataDirectory, const std::string& host, const std::string& port) {
    return (std::filesystem::path(dataDirectory) / "servers" / (safeName(host) + "_" + safeName(port) + ".sqlite3"))
        .string();
}

ClientFile::ClientFile(std::unique_ptr<embedded::SqliteConnection> connection, int lockFd)
    : connection_(std::move(connection)), nodes_(*connection_), lockFd_(lockFd) {}

// The checkpointer goes first, then the connection, and only then is the lock released, so another
// process cannot open the file while this one still uses it.
ClientFile::~ClientFile() {
    checkpointer_.reset();
    connection_.reset();
    ::close(lockFd_);
}

// Passes ok through unchanged; only a successful commit wakes the checkpointer.
bool ClientFile::committed(bool ok) {
    if (ok && checkpointer_) checkpointer_->committed();
    return ok;
}

std::unique_ptr<ClientFile> ClientFile::open(const std::string& path, std::string& error) {
    std::error_code ec;
    const auto directory = std::filesystem::path(path).parent_path();
    std::filesystem::create_directories(directory, ec);
    if (ec) {
        error = "cannot create " + directory.string() + ": " + ec.message();
        return nullptr;
    }
    // The directory is set to owner-only whether new or existing; a failure of this step does not
    // stop open.
    std::filesystem::permissions(directory, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                                 ec);
    // The session token is a credential: the file is its owner's alone from the start.
    const mode_t previous = ::umask(077);
    // One process at a time: a second one would replay the same writes. The lock is the
    // kernel's, so it goes with the process however that ends.
    // The lock file is closed on every way out, unless the opened file takes it over.
    struct LockGuard {
        int fd;
        ~LockGuard() {
            if (fd >= 0) ::close(fd);
        }
    } lock{::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)};
    // The umask is process-wide, so each early return puts the previous one back.
    if (lock.fd < 0) {
        ::umask(previous);
        error = "cannot open " + path + ".lock";
        return nullptr;
    }
    // LOCK_NB makes a second process fail at once instead of waiting for the first to exit.
    if (::flock(lock.fd, LOCK_EX | LOCK_NB) != 0) {
        ::umask(previous);
        error = path + " is in use by another process";
        return nullptr;
    }
    // The umask stays 077 until SQLite has opened the file, so a new database gets owner-only
    // mode; it is restored right after, whether or not the open succeeded.
    auto connection = embedded::SqliteConnection::open(path, error);
    ::umask(previous);
    if (!connection) return nullptr;
    auto fail = [&]() -> std::unique_ptr<ClientFile> {
        error = path + ": " + connection->lastError();
        return nullptr;
    };
    // Checkpoints run on a thread of their own (wal_checkpointer.h), not in the commits.
    if (!connection->execute("PRAGMA journal_mode=WAL") || !connection->execute("PRAGMA synchronous=NORMAL") ||
        !connection->execute("PRAGMA wal_autocheckpoint=0"))
        return fail();
    // A statement that finds the database locked by another connection retries for up to 1000 ms
    // before failing.
    sqlite3_busy_timeout(connection->handle(), 1000);
    // The version check, the schema and the writer row share this transaction: when any step
    // fails, nothing is committed and the file keeps its former version.
    embedded::SqliteTransaction transaction(*connection);
    if (!transaction.began()) return fail();
    const auto version = connection->queryInt("PRAGMA user_version");
    if (!version) return fail();
    if (*version > kSchemaVersion) {
        error = path + " was written by a newer version (schema " + std::to_string(*version) + ")";
        return nullptr;
    }
    if (!connection->execute(embedded::NodeTable::kCreateTable) || !connection->execute(kSchema))
        return fail();
    // A file of version 1 (or a new one) gets its writer now, after the writes it already holds.
    if (!connection->queryInt("SELECT count(*) FROM writer").value_or(0)) {
        // next_sequence starts after the highest queued write: a version-1 file holding writes 1
        // to 3 gets 4, an empty or new file gets 1.
        auto put = connection->prepare(
            "INSERT INTO writer (id, name, next_sequence) "
            "VALUES (1, ?1, (SELECT coalesce(max(sequence), 0) + 1 FROM pending_write))");
        if (!put.valid() || !put.bind(1, newWriterName()).run()) return fail();
    }
    if (!connection->execute("PRAGMA user_version=" + std::to_string(kSchemaVersion)) || !transaction.commit())
        return fail();
    // std::exchange hands the descriptor to the ClientFile and sets the guard's fd to -1, so the
    // guard no longer closes it.
    std::unique_ptr<ClientFile> file(new ClientFile(std::move(connection), std::exchange(lock.fd, -1)));
    // Without the checkpointer the log is only folded back when the file is closed.
    file->checkpointer_ = WalCheckpointer::start(path);
    return file;
}

// nullopt only when the row cannot be read, since open creates it when missing.
std::optional<ClientFile::Writer> ClientFile::loadWriter() {
    auto query = connection_->prepare("SELECT name, next_sequence FROM writer WHERE id = 1");
    if (!query.valid() || !query.step()) return std::nullopt;
    return Writer{query.columnText(0), query.columnInt(1)};
}

std::optional<Session> ClientFile::loadSession() {
    auto query = connection_->prepare("SELECT token, uid, email FROM session WHERE id = 1");
    if (!query.valid() || !query.step()) return std::nullopt;
    return Session{query.columnText(0), query.columnText(1), query.columnText(2)};
}

// No session deletes the row; otherwise the single row with id 1 is replaced.
bool ClientFile::saveSession(const std::optional<Session>& session) {
    if (!session) return committed(connection_->execute("DELETE FROM session"));
    auto put = connection_->prepare("INSERT OR REPLACE INTO session (id, token, uid, email) VALUES (1, ?1, ?2, ?3)");
    return committed(put.valid() && put.bind(1, session->token).bind(2, session->uid).bind(3, session->email).run());
}

// Rows come in sequence order, the order they are replayed in. A query that cannot be prepared
// gives an empty queue.
std::vector<QueuedWrite> ClientFile::loadQueue() {
    std::vector<QueuedWrite> writes;
    auto query = connection_->prepare("SELECT sequence, token, kind, path, value FROM pending_write ORDER BY sequence");
    if (!query.valid()) return writes;
    while (query.step()) {
        QueuedWrite write;
        write.sequence = query.columnInt(0);
        write.token = query.columnText(1);
        auto kind = kindNamed(query.columnText(2));
        write.path = query.columnText(3);
        write.value = platform::Value::parse(query.columnText(4), nullptr, /*allow_exceptions=*/false);
        // A damaged row is left out rather than sent as something nobody wrote.
        if (!kind || write.value.is_discarded()) continue;
        write.kind = *kind;
        writes.push_back(std::move(write));
    }
    return writes;
}

// The trigger raises writer.next_sequence past this sequence in the same statement. A sequence
// already queued makes the INSERT fail, since sequence is the primary key.
bool ClientFile::append(const QueuedWrite& write) {
    auto put = connection_->prepare(
        "INSERT INTO pending_write (sequence, token, kind, path, value) VALUES (?1, ?2, ?3, ?4, ?5)");
    return committed(put.valid() && put.bind(1, write.sequence)
                                        .bind(2, write.token)
                                        .bind(3, kindName(write.kind))
                                        .bind(4, write.path)
                                        .bind(5, write.value.dump())
                                        .run());
}

// Removal never lowers writer.next_sequence; only the insert trigger moves it.
bool ClientFile::removeWrite(std::int64_t sequence) {
    auto remove = connection_->prepare("DELETE FROM pending_write WHERE sequence = ?1");
    return committed(remove.valid() && remove.bind(1, sequence).run());
}

embedded::NodeTable::Loaded ClientFile::loadCache() { return nodes_.load(); }

std::set<std::string> ClientFile::loadKnownPaths() {
    std::set<std::string> paths;
    auto query = connection_->prepare("SELECT path FROM known_path");
    while (query.valid() && query.step()) paths.insert(query.columnText(0));
    return paths;
}

// With nothing to save, no transaction begins and the checkpointer is not woken. Node rows and
// known paths commit together, so the file never lists a path as known without its values; a path
// already listed is ignored.
bool ClientFile::saveCache(const std::vector<embedded::RowChange>& rows, const std::vector<std::string>& knownPaths) {
    if (rows.empty() && knownPaths.empty()) return true;
    embedded::SqliteTransaction transaction(*connection_);
    if (!transaction.began() || !nodes_.apply(rows)) return false;
    auto put = connection_->prepare("INSERT OR IGNORE INTO known_path (path) VALUES (?1)");
    for (const auto& path : knownPaths)
        if (!put.valid() || !put.bind(1, path).run()) return false;
    return committed(transaction.commit());
}

}  // namespace services::network

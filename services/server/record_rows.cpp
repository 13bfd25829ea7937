/*
 * Converts between tree values and the text cells of the node table. Writes go through sqlFor,
 * which turns an ordered list of RowChange entries into batched SQL, using cellText for values and
 * the caller's quote function. Reads go through RecordBuilder, which takes rows one at a time,
 * checks each path against the record and the tree's depth limit, turns cells back into scalars
 * with scalarFromCell and hands them to a TreeBuilder. subtreeCondition serves both the subtree
 * deletes here and record loading.
 */
#include "services/server/record_rows.h"

#include <string_view>
#include <unordered_set>

#include "services/tree/path.h"

namespace services::server {

using tree::Value;

std::string cellText(const Value& scalar) {
    if (scalar.is_string()) return scalar.get<std::string>();
    // A string is stored bare and anything else as JSON, so the string "7" and the integer 7 share
    // a cell text and only the type column tells them apart.
    return scalar.dump();
}

Value scalarFromCell(std::string_view type, std::string_view text) {
    // Text cells are not parsed as JSON; invalid UTF-8 makes the row damaged.
    if (type == "text") return tree::isValidUtf8(text) ? Value(std::string(text)) : Value();
    // allow_exceptions is false: malformed JSON gives a discarded value instead of throwing.
    const Value parsed = Value::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded()) return Value();
    if (type == "boolean") return parsed.is_boolean() ? parsed : Value();
    if (type == "integer") return parsed.is_number_integer() ? tree::normalizedScalar(parsed) : Value();
    // An integer cell such as 3 is accepted as a real and becomes 3.0.
    if (type == "real") return parsed.is_number() ? Value(parsed.get<double>()) : Value();
    // Any other type name gives null, which marks the row as damaged; list rows never get here
    // from add.
    return Value();
}

std::string subtreeCondition(const std::string& quotedPath, const std::string& quotedPathSlash,
                             const std::string& quotedPathZero) {
    // Every path below starts with "<path>/"; "0" is the character after "/".
    return "(path = " + quotedPath + " OR (path >= " + quotedPathSlash + " AND path < " + quotedPathZero + "))";
}

namespace {

// The statement that deletes one node's rows: the node itself and everything below it.
std::string deleteSubtreeSql(const std::string& path, const Quote& quote) {
    // The empty path is the root, so every row goes.
    if (path.empty()) return "DELETE FROM node";
    return "DELETE FROM node WHERE " + subtreeCondition(quote(path), quote(path + "/"), quote(path + "0"));
}

}  // namespace

std::vector<std::string> sqlFor(std::span<const RowChange> changes, const Quote& quote) {
    std::vector<std::string> statements;
    std::string open;  // the multi-row statement being gathered
    RowChange::Kind openKind = RowChange::Kind::put;
    std::size_t openRows = 0;
    std::unordered_set<std::string_view> openPaths;  // of the put run, which must not repeat one
    // Finishing a put run adds the upsert, so paths that exist are overwritten; a delete run gets
    // its closing parenthesis.
    auto close = [&] {
        if (openRows == 0) return;
        if (openKind == RowChange::Kind::put)
            open += " ON CONFLICT (path) DO UPDATE SET type = EXCLUDED.type, value = EXCLUDED.value";
        else open += ')';
        statements.push_back(std::move(open));
        open.clear();
        openRows = 0;
        openPaths.clear();
    };
    for (const RowChange& change : changes) {
        if (change.kind == RowChange::Kind::deleteSubtree) {
            // A subtree delete always stands alone, and the open run is closed first so the
            // statements keep the order of the changes.
            close();
            statements.push_back(deleteSubtreeSql(change.path, quote));
            continue;
        }
        const bool repeats = change.kind == RowChange::Kind::put && openPaths.count(change.path);
        // E.g. puts a, b, a give INSERT (a, b) then INSERT (a), so the later value of a is written
        // last.
        if (openRows > 0 && (change.kind != openKind || openRows == kRowsPerStatement || repeats)) close();
        if (openRows == 0) {
            openKind = change.kind;
            open = change.kind == RowChange::Kind::put ? "INSERT INTO node (path, type, value) VALUES "
                                                       : "DELETE FROM node WHERE path IN (";
        } else {
            open += ", ";
        }
        if (change.kind == RowChange::Kind::put) {
            open += "(" + quote(change.path) + ", " + quote(change.type) + ", " +
                    (change.type == "list" ? std::string("NULL") : quote(cellText(change.value))) + ")";
            // The views point into changes, which outlive the loop.
            openPaths.insert(change.path);
        } else {
            open += quote(change.path);
        }
        ++openRows;
    }
    // The last run is still open when the loop ends.
    close();
    return statements;
}

RecordBuilder::RecordBuilder(std::string recordPath)
    : recordPath_(std::move(recordPath)),
      prefix_(recordPath_ + "/"),
      recordDepth_(tree::parsePath(recordPath_).value_or(tree::Path{}).size()) {}

void RecordBuilder::add(std::string_view path, std::string_view type, std::optional<std::string_view> value) {
    std::string_view relative;
    if (path != recordPath_) {
        // A path equal to the prefix, with nothing after the slash, is skipped like any path
        // outside the record.
        if (!path.starts_with(prefix_) || path.size() == prefix_.size()) {
            ++skipped_;
            return;
        }
        relative = path.substr(prefix_.size());
    }
    auto segments = tree::parsePath(relative);
    // The full path must be one the tree can hold.
    if (!segments || recordDepth_ + segments->size() > tree::kMaxDepth) {
        ++skipped_;
        return;
    }
    if (type == "list") {
        // A list row only marks its segments as a list; its value cell is not read.
        builder_.markList(*segments);
        return;
    }
    Value scalar = value ? scalarFromCell(type, *value) : Value();
    if (scalar.is_null()) {
        ++skipped_;
        return;
    }
    builder_.addScalar(*segments, std::move(scalar));
}

LoadedRecord RecordBuilder::finish() {
    LoadedRecord loaded;
    loaded.node = builder_.finish();
    // Rows the TreeBuilder dropped are added to those refused here, and the counter restarts at
    // zero.
    loaded.skippedRows = skipped_ + builder_.droppedScalars();
    skipped_ = 0;
    return loaded;
}

}  // namespace services::server

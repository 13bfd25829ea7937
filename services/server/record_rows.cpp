#include "services/server/record_rows.h"

#include "services/tree/path.h"
#include "services/tree/tree_builder.h"

namespace services::server {

using tree::Value;

std::string cellText(const Value& scalar) {
    if (scalar.is_string()) return scalar.get<std::string>();
    return scalar.dump();
}

Value scalarFromCell(const std::string& type, const std::string& text) {
    if (type == "text") return tree::isValidUtf8(text) ? Value(text) : Value();
    const Value parsed = Value::parse(text, nullptr, false);
    if (parsed.is_discarded()) return Value();
    if (type == "boolean") return parsed.is_boolean() ? parsed : Value();
    if (type == "integer") return parsed.is_number_integer() ? tree::normalizedScalar(parsed) : Value();
    if (type == "real") return parsed.is_number() ? Value(parsed.get<double>()) : Value();
    return Value();
}

std::string subtreeCondition(const std::string& quotedPath, const std::string& quotedPathSlash,
                             const std::string& quotedPathZero) {
    // Every path below starts with "<path>/"; "0" is the character after "/".
    return "(path = " + quotedPath + " OR (path >= " + quotedPathSlash + " AND path < " + quotedPathZero + "))";
}

std::string sqlFor(const RowChange& change, const std::function<std::string(const std::string&)>& quote) {
    switch (change.kind) {
        case RowChange::Kind::deleteRow: return "DELETE FROM node WHERE path = " + quote(change.path);
        case RowChange::Kind::deleteSubtree:
            if (change.path.empty()) return "DELETE FROM node";
            return "DELETE FROM node WHERE " +
                   subtreeCondition(quote(change.path), quote(change.path + "/"), quote(change.path + "0"));
        case RowChange::Kind::put:
            return "INSERT INTO node (path, type, value) VALUES (" + quote(change.path) + ", " + quote(change.type) +
                   ", " + (change.type == "list" ? std::string("NULL") : quote(cellText(change.value))) +
                   ") ON CONFLICT (path) DO UPDATE SET type = EXCLUDED.type, value = EXCLUDED.value";
    }
    return {};
}

LoadedRecord buildRecord(const std::string& recordPath, const std::vector<Row>& rows) {
    LoadedRecord loaded;
    tree::TreeBuilder builder;
    const std::string prefix = recordPath + "/";
    for (const auto& row : rows) {
        std::string relative;
        if (row.path == recordPath) relative.clear();
        else if (row.path.compare(0, prefix.size(), prefix) == 0) relative = row.path.substr(prefix.size());
        else {
            ++loaded.skippedRows;
            continue;
        }
        auto path = tree::parsePath(relative);
        if (!path || (row.path != recordPath && relative.empty())) {
            ++loaded.skippedRows;
            continue;
        }
        if (row.type == "list") {
            builder.markList(*path);
            continue;
        }
        const Value scalar = row.value ? scalarFromCell(row.type, *row.value) : Value();
        if (scalar.is_null()) {
            ++loaded.skippedRows;
            continue;
        }
        builder.addScalar(*path, scalar);
    }
    loaded.node = builder.finish();
    loaded.skippedRows += builder.droppedScalars();
    return loaded;
}

}  // namespace services::server

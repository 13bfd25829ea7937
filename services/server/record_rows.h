#pragma once
// The value tree as rows of PostgreSQL's `node` table (docs/SERVER.md): the same rows as the
// embedded data file (one per scalar, one per list, none for keyed maps), keyed by the full
// path in byte order, so that one key's write and the newest child are each one btree step.
#include <functional>
#include <string>
#include <vector>

#include "services/embedded/node_table.h"
#include "services/tree/node.h"

namespace services::server {

using embedded::RowChange;

// A scalar as the `value` cell holds it: text as it is, numbers in JSON notation (floating-point
// numbers always with a "." or an exponent), booleans as true/false.
std::string cellText(const tree::Value& scalar);
// The scalar of a row; null when the row is damaged.
tree::Value scalarFromCell(const std::string& type, const std::string& text);

// The SQL statement that applies one change, with `quote` making a string literal.
std::string sqlFor(const RowChange& change, const std::function<std::string(const std::string&)>& quote);

// The rows of one record ("users/<uid>" and below), loaded into a node; damaged rows are
// skipped and counted.
struct LoadedRecord {
    tree::Node::Ptr node;  // null when the record is empty
    std::size_t skippedRows = 0;
};
struct Row {
    std::string path;
    std::string type;
    std::optional<std::string> value;
};
LoadedRecord buildRecord(const std::string& recordPath, const std::vector<Row>& rows);

// The WHERE clause that selects a node's rows: the node itself and everything below it.
std::string subtreeCondition(const std::string& quotedPath, const std::string& quotedPathSlash,
                             const std::string& quotedPathZero);

}  // namespace services::server

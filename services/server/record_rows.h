#pragma once
// The value tree as rows of PostgreSQL's `node` table (docs/SERVER.md): the same rows as the
// embedded data file (one per scalar, one per list, none for keyed maps), keyed by the full
// path in byte order, so that one key's write and the newest child are each one btree step.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "services/embedded/node_table.h"
#include "services/tree/node.h"
#include "services/tree/tree_builder.h"

namespace services::server {

using embedded::RowChange;

// A scalar as the `value` cell holds it: text as it is, numbers in JSON notation (floating-point
// numbers always with a "." or an exponent), booleans as true/false.
std::string cellText(const tree::Value& scalar);
// The scalar of a row; null when the row is damaged.
tree::Value scalarFromCell(std::string_view type, std::string_view text);

// The SQL statements that apply `changes` in their order, with `quote` making a string literal.
// Consecutive puts become multi-row INSERTs and consecutive row deletions one DELETE each, at
// most kRowsPerStatement rows a statement: a write of tens of thousands of rows is a few dozen
// statements, not one per row. A put run is cut where a path comes again, since one INSERT
// cannot write a row twice (and the later value must win).
using Quote = std::function<std::string(const std::string&)>;
std::vector<std::string> sqlFor(std::span<const RowChange> changes, const Quote& quote);
inline constexpr std::size_t kRowsPerStatement = 1000;

// The rows of one record ("users/<uid>" and below), loaded into a node; damaged rows are
// skipped and counted.
struct LoadedRecord {
    tree::Node::Ptr node;  // null when the record is empty
    std::size_t skippedRows = 0;
};
// Takes a record's rows one at a time, in any order, as they are read from the database: only
// the tree being built is held, never a copy of all rows.
class RecordBuilder {
public:
    explicit RecordBuilder(std::string recordPath);
    void add(std::string_view path, std::string_view type, std::optional<std::string_view> value);
    // The record; the builder is empty afterwards.
    LoadedRecord finish();

private:
    std::string recordPath_;
    std::string prefix_;  // of the rows below the record
    std::size_t recordDepth_;
    tree::TreeBuilder builder_;
    std::size_t skipped_ = 0;
};

// The WHERE clause that selects a node's rows: the node itself and everything below it.
std::string subtreeCondition(const std::string& quotedPath, const std::string& quotedPathSlash,
                             const std::string& quotedPathZero);

}  // namespace services::server

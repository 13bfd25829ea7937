#pragma once
// What every store can keep and find again, checked when a value is written, so that the
// embedded file and the server's PostgreSQL refuse exactly the same writes, up front and with
// the same answer:
// - PostgreSQL's text cannot hold the NUL character (libpq cuts text at it: "a\0b" would come
//   back as "a", and two keys that differ only after a NUL would become one);
// - the server's `node` table is keyed by the full path, and one btree entry holds at most
//   2,704 bytes; a path of at most 2,048 bytes leaves room for the entry's own overhead.
// Rows already saved are loaded whatever they hold: the rules apply to what is written.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "services/tree/path.h"

namespace services::tree {

inline constexpr std::size_t kMaxKeyBytes = 256;
// The full path of every stored node: the written path joined with the keys of its value.
inline constexpr std::size_t kMaxStoredPathBytes = 2048;

// The answers to writes beyond these rules (also answered by lectio-server as they stand).
extern const std::string kNulRefused;
extern const std::string kKeyTooLong;
extern const std::string kPathTooLong;

// Why `text` cannot be stored as a text value, if it cannot: not UTF-8, or holding a NUL.
std::optional<std::string> textProblem(std::string_view text);
// Why `key` cannot be written as a key, if it cannot: empty, holding "/", not UTF-8, holding a
// NUL, or longer than kMaxKeyBytes.
std::optional<std::string> keyProblem(std::string_view key);
// The length of the path of a key of `keyBytes` below a node whose path is `parentBytes` long
// (0: the root).
inline std::size_t childPathBytes(std::size_t parentBytes, std::size_t keyBytes) {
    return parentBytes + (parentBytes > 0 ? 1 : 0) + keyBytes;
}
// Why a node cannot be stored at `path`, if it cannot: a key of the path breaks keyProblem, or
// the path is longer than kMaxStoredPathBytes.
std::optional<std::string> storedPathProblem(const Path& path);

}  // namespace services::tree

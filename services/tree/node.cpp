/*
 * Keeps one value of the tree as a scalar, a list or a keyed map of shared children. Every
 * putChild and takeChild also updates two running tallies through weigh and count: the bytes of
 * the children's JSON text, keys included, and the number of children that are not text. That is
 * how jsonBytes answers without encoding. A list turns into a map when a write would leave a gap
 * or uses a key that is not an index, and convertMapToList turns a map back when its keys are
 * exactly 0..n-1. convert builds nodes from a JSON value, dropping nulls and empty containers and
 * checking depth, UTF-8, keys and path lengths.
 */
#include "services/tree/node.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "services/tree/path.h"
#include "services/tree/storable.h"

namespace services::tree {

std::size_t jsonTextBytes(std::string_view text) {
    std::size_t bytes = text.size() + 2;
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t') bytes += 1;
        else if (c < 0x20) bytes += 5;  // \u00XX
    }
    return bytes;
}

namespace {

// For example, 0 gives 1 and 1000 gives 4.
std::size_t digits(std::uint64_t n) {
    std::size_t count = 1;
    while (n >= 10) n /= 10, ++count;
    return count;
}

// Without encoding it: an update may carry 90,000 of them.
std::size_t scalarJsonBytes(const Value& value) {
    if (value.is_string()) return jsonTextBytes(value.get_ref<const std::string&>());
    if (value.is_boolean()) return value.get<bool>() ? 4 : 5;
    if (value.is_number_unsigned()) return digits(value.get<std::uint64_t>());
    if (value.is_number_integer()) {
        const auto n = value.get<std::int64_t>();
        // The magnitude is taken in unsigned arithmetic, so the least int64 does not overflow; -42
        // gives 1 + 2 = 3.
        return n < 0 ? 1 + digits(0 - static_cast<std::uint64_t>(n)) : digits(static_cast<std::uint64_t>(n));
    }
    return value.dump().size();  // floating point: the library's shortest form
}

}  // namespace

// The size is computed once here and read by jsonBytes for as long as the node lives.
Node::Draft Node::makeScalar(Value value) {
    auto node = std::make_shared<Node>(Token{}, NodeKind::scalar);
    node->scalarBytes_ = scalarJsonBytes(value);
    node->scalar_ = std::move(value);
    return node;
}

// For example, {"a":1,"bb":true} holds children of (3+1+1) and (4+1+4) bytes, so the total is 2 +
// 14 + 1 = 17, its exact length.
std::size_t Node::jsonBytes() const {
    if (kind_ == NodeKind::scalar) return scalarBytes_;
    const std::size_t n = childCount();
    return 2 + childBytes_ + (n > 0 ? n - 1 : 0);  // brackets, children, commas
}

// A map child also costs its quoted key and a colon. List indexes are added or removed all at once
// by weighKeys when the node changes kind.
void Node::weigh(std::string_view key, const Node* child, int direction) {
    if (!child) return;
    const std::size_t bytes = child->jsonBytes() + (kind_ == NodeKind::map ? jsonTextBytes(key) + 1 : 0);
    if (direction > 0) childBytes_ += bytes;
    else childBytes_ -= bytes;
}

// Each index i costs its digits plus two quotes and a colon, so "0": is 4. The count comes from
// list_.size() at the time of the call, so this must run while list_ still holds the elements.
void Node::weighKeys(int direction) {
    for (std::size_t i = 0; i < list_.size(); ++i) {
        const std::size_t bytes = std::to_string(i).size() + 3;  // "i":
        if (direction > 0) childBytes_ += bytes;
        else childBytes_ -= bytes;
    }
}

Node::Draft Node::makeMap() { return std::make_shared<Node>(Token{}, NodeKind::map); }
Node::Draft Node::makeList() { return std::make_shared<Node>(Token{}, NodeKind::list); }

// The tallies are taken before the entries are moved into the map.
Node::Draft Node::makeMap(std::vector<ChildMap::Entry> sortedEntries) {
    auto node = makeMap();
    for (const auto& entry : sortedEntries) {
        node->count(entry.second.get(), +1);
        node->weigh(entry.first, entry.second.get(), +1);
    }
    node->map_ = ChildMap::fromSorted(std::move(sortedEntries));
    return node;
}

// The copy shares every child with this node; only the copy is a mutable Draft.
Node::Draft Node::copy() const { return std::make_shared<Node>(*this); }

std::size_t Node::childCount() const {
    switch (kind_) {
        case NodeKind::map: return map_.size();
        case NodeKind::list: return list_.size();
        case NodeKind::scalar: return 0;
    }
    return 0;
}

// A list answers only keys that isCanonicalIndex accepts and that are below its size.
const Node::Ptr* Node::childSlot(std::string_view key) const {
    if (kind_ == NodeKind::map) return map_.find(key);
    if (kind_ == NodeKind::list) {
        std::size_t index = 0;
        if (!isCanonicalIndex(key, &index) || index >= list_.size()) return nullptr;
        return &list_[index];
    }
    return nullptr;
}

const Node* Node::child(std::string_view key) const {
    const Ptr* slot = childSlot(key);
    return slot ? slot->get() : nullptr;
}

Node::Ptr Node::sharedChild(std::string_view key) const {
    const Ptr* slot = childSlot(key);
    return slot ? *slot : nullptr;
}

void Node::count(const Node* child, int direction) {
    if (child && !child->isText()) nonTextChildren_ += direction;
}

// A key that is not an index, or that lies past the end, turns the list into a map first. A key
// equal to the size appends: a list of 2 takes "2" as a list, but "5" turns it into a map. The new
// child is weighed after any conversion, so it uses the node's final kind, and the replaced child
// is subtracted afterwards.
Node::Ptr Node::putChild(std::string_view key, Ptr node) {
    if (kind_ == NodeKind::list) {
        std::size_t index = 0;
        if (!isCanonicalIndex(key, &index) || index > list_.size()) convertListToMap();
    }
    count(node.get(), +1);
    weigh(key, node.get(), +1);
    Ptr former;
    if (kind_ == NodeKind::map) {
        former = map_.assign(key, std::move(node));
    } else if (kind_ == NodeKind::list) {
        std::size_t index = 0;
        // The kind is still list here, so the key passed the check above.
        isCanonicalIndex(key, &index);
        if (index < list_.size()) {
            former = std::exchange(list_[index], std::move(node));
        } else {
            list_.push_back(std::move(node));
        }
    }
    count(former.get(), -1);
    weigh(key, former.get(), -1);
    return former;
}

// Taking any element but the last would shift the indexes after it. So the list becomes a map and
// the removal is retried there: taking "1" from a list of 3 leaves a map of "0" and "2".
Node::Ptr Node::takeChild(std::string_view key) {
    Ptr former;
    if (kind_ == NodeKind::map) {
        former = map_.erase(key);
    } else if (kind_ == NodeKind::list) {
        std::size_t index = 0;
        if (!isCanonicalIndex(key, &index) || index >= list_.size()) return nullptr;
        if (index + 1 < list_.size()) {
            convertListToMap();
            return takeChild(key);
        }
        former = std::move(list_.back());
        list_.pop_back();
    }
    count(former.get(), -1);
    weigh(key, former.get(), -1);
    return former;
}

// Sorting is needed because keys compare as text, so in a list of 11, "10" comes before "2".
// weighKeys runs before list_ is cleared because it reads the list's size.
void Node::convertListToMap() {
    if (kind_ != NodeKind::list) return;
    weighKeys(+1);  // the elements' indexes become keys
    std::vector<ChildMap::Entry> entries;
    entries.reserve(list_.size());
    for (std::size_t i = 0; i < list_.size(); ++i) entries.push_back({std::to_string(i), std::move(list_[i])});
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    list_.clear();
    map_ = ChildMap::fromSorted(std::move(entries));
    kind_ = NodeKind::map;
}

// The first pass only checks, so returning false leaves the map as it was. weighKeys runs after
// list_ is set, for the same reason as in convertListToMap.
bool Node::convertMapToList() {
    if (kind_ != NodeKind::map) return false;
    // Keys are unique, so n canonical indexes all below n are exactly 0..n-1.
    ListElements elements(map_.size());
    for (const auto& [key, child] : map_) {
        std::size_t index = 0;
        if (!isCanonicalIndex(key, &index) || index >= elements.size()) return false;
    }
    for (const auto& [key, child] : map_) {
        std::size_t index = 0;
        isCanonicalIndex(key, &index);
        elements[index] = child;
    }
    map_ = ChildMap();
    list_ = std::move(elements);
    kind_ = NodeKind::list;
    weighKeys(-1);
    return true;
}

void Node::forEachChild(const std::function<void(const std::string&, const Node&)>& visit) const {
    if (kind_ == NodeKind::map) {
        for (const auto& [key, child] : map_) visit(key, *child);
    } else if (kind_ == NodeKind::list) {
        for (std::size_t i = 0; i < list_.size(); ++i) visit(std::to_string(i), *list_[i]);
    }
}

Value Node::toValue() const {
    switch (kind_) {
        case NodeKind::scalar: return scalar_;
        case NodeKind::list: {
            Value out = Value::array();
            auto& array = out.get_ref<platform::ValueList&>();
            array.reserve(list_.size());
            for (const auto& element : list_) array.push_back(element->toValue());
            return out;
        }
        case NodeKind::map: {
            Value out = Value::object();
            auto& object = out.get_ref<platform::ValueMap&>();
            // The children come in ascending key order, so hinting at the end puts each insert at
            // the back when the object orders its keys the same way.
            for (const auto& [key, child] : map_) object.emplace_hint(object.end(), key, child->toValue());
            return out;
        }
    }
    return {};
}

platform::SnapshotKind Node::snapshotKind() const {
    switch (kind_) {
        case NodeKind::list: return platform::SnapshotKind::list;
        case NodeKind::map: return platform::SnapshotKind::map;
        case NodeKind::scalar: break;
    }
    return platform::SnapshotKind::scalar;
}

const Value& Node::snapshotScalar() const { return scalar_; }

std::shared_ptr<const platform::SnapshotNode> Node::snapshotChild(std::string_view key) const {
    return sharedChild(key);
}

void Node::forEachSnapshotChild(
    const std::function<void(const std::string&, std::shared_ptr<const platform::SnapshotNode>)>& visit) const {
    if (kind_ == NodeKind::map) {
        for (const auto& [key, child] : map_) visit(key, child);
    } else if (kind_ == NodeKind::list) {
        for (std::size_t i = 0; i < list_.size(); ++i) visit(std::to_string(i), list_[i]);
    }
}

namespace {

enum class NumberClass { none, whole, floating };

NumberClass numberClass(const Value& v) {
    if (v.is_number_float()) return NumberClass::floating;
    if (v.is_number_integer()) return NumberClass::whole;  // signed and unsigned alike
    return NumberClass::none;
}

// Values of the same type compare directly. Across types, only signed and unsigned integers can be
// equal, so 1 and 1.0 differ.
bool sameScalar(const Value& a, const Value& b) {
    if (a.type() == b.type()) return a == b;
    const NumberClass ca = numberClass(a);
    return ca == NumberClass::whole && ca == numberClass(b) && a == b;
}

}  // namespace

// A shared pointer, or map children of the same version, proves equality without descending. This
// is cheap after a change because most subtrees are shared.
bool sameValue(const Node* a, const Node* b) {
    if (a == b) return true;
    if (!a || !b || a->kind() != b->kind()) return false;
    switch (a->kind()) {
        case NodeKind::scalar: return sameScalar(a->scalarValue(), b->scalarValue());
        case NodeKind::list: {
            const auto& x = a->listElements();
            const auto& y = b->listElements();
            if (x.size() != y.size()) return false;
            for (std::size_t i = 0; i < x.size(); ++i)
                if (!sameValue(x[i].get(), y[i].get())) return false;
            return true;
        }
        case NodeKind::map: {
            const auto& x = a->mapChildren();
            const auto& y = b->mapChildren();
            if (x.sameVersionAs(y)) return true;
            if (x.size() != y.size()) return false;
            for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
                if (i->first != j->first || !sameValue(i->second.get(), j->second.get())) return false;
            return true;
        }
    }
    return false;
}

// An unsigned value that fits int64 becomes signed, so the same whole number always makes the same
// kind of scalar. Values above the int64 maximum stay unsigned.
Value normalizedScalar(const Value& value) {
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return Value(static_cast<std::int64_t>(u));
    }
    return value;
}

namespace {

Conversion refuse(std::string problem) { return {false, nullptr, std::move(problem)}; }

std::size_t decimalDigits(std::size_t n) {
    std::size_t digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

// `pathBytes`: the length of the path the value is written at; none when the value is data a
// store already holds, which only has to fit the tree.
Conversion convert(const Value& value, std::size_t depthBudget, std::optional<std::size_t> pathBytes) {
    switch (value.type()) {
        case Value::value_t::null: return {true, nullptr, {}};
        case Value::value_t::boolean:
        case Value::value_t::number_integer:
        case Value::value_t::number_unsigned: return {true, Node::makeScalar(normalizedScalar(value)), {}};
        case Value::value_t::number_float:
            if (!std::isfinite(value.get<double>())) return refuse("a number that is not finite");
            return {true, Node::makeScalar(value), {}};
        case Value::value_t::string:
            if (!isValidUtf8(value.get_ref<const std::string&>())) return refuse("text that is not UTF-8");
            if (pathBytes)
                if (auto problem = textProblem(value.get_ref<const std::string&>())) return refuse(std::move(*problem));
            return {true, Node::makeScalar(value), {}};
        case Value::value_t::object: {
            if (value.empty()) return {true, nullptr, {}};
            if (depthBudget == 0) return refuse("nesting deeper than the tree allows");
            // The value's keys come in text order already.
            std::vector<ChildMap::Entry> entries;
            entries.reserve(value.size());
            for (const auto& [key, child] : value.items()) {
                if (!isValidKey(key)) return refuse("the key \"" + key + "\", which is empty, holds \"/\" or is not UTF-8");
                std::optional<std::size_t> childBytes;
                if (pathBytes) {
                    if (auto problem = keyProblem(key)) return refuse(std::move(*problem));
                    childBytes = childPathBytes(*pathBytes, key.size());
                }
                Conversion c = convert(child, depthBudget - 1, childBytes);
                if (!c.ok) return c;
                // A child that came out absent creates no path, so only a child that stays present
                // is held to the path limit.
                if (c.node && childBytes && *childBytes > kMaxStoredPathBytes) return refuse(kPathTooLong);
                if (c.node) entries.push_back({key, std::move(c.node)});
            }
            // An object whose children were all null or empty is itself absent.
            if (entries.empty()) return {true, nullptr, {}};
            return {true, Node::makeMap(std::move(entries)), {}};
        }
        case Value::value_t::array: {
            if (value.empty()) return {true, nullptr, {}};
            if (depthBudget == 0) return refuse("nesting deeper than the tree allows");
            std::vector<Node::Ptr> elements;
            elements.reserve(value.size());
            bool gap = false;
            for (const auto& element : value) {
                std::optional<std::size_t> childBytes;
                // Every element is pushed, nulls included, so elements.size() is this element's
                // index.
                if (pathBytes) childBytes = childPathBytes(*pathBytes, decimalDigits(elements.size()));
                Conversion c = convert(element, depthBudget - 1, childBytes);
                if (!c.ok) return c;
                if (c.node && childBytes && *childBytes > kMaxStoredPathBytes) return refuse(kPathTooLong);
                elements.push_back(std::move(c.node));
            }
            while (!elements.empty() && !elements.back()) elements.pop_back();
            for (const auto& e : elements) gap = gap || !e;
            if (elements.empty()) return {true, nullptr, {}};
            auto node = gap ? Node::makeMap() : Node::makeList();
            for (std::size_t i = 0; i < elements.size(); ++i)
                if (elements[i]) node->putChild(std::to_string(i), std::move(elements[i]));
            return {true, std::move(node), {}};
        }
        case Value::value_t::binary:
        case Value::value_t::discarded: return refuse("a binary value");
    }
    return refuse("an unknown kind of value");
}

}  // namespace

Conversion nodeFromValue(const Value& value, std::size_t depthBudget, std::optional<std::size_t> pathBytes) {
    return convert(value, depthBudget, pathBytes);
}

}  // namespace services::tree

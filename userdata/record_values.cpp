/*
 * Converts loosely typed record values into typed results, whether they come as Value trees or as
 * Snapshot nodes. Each converter returns nothing for a value of another kind. The read helpers
 * look up a key and fall back to the caller's default. Value lookups go through child, which
 * yields a shared null for a missing key, so absent and wrong-kind values both reach the fallback.
 * Snapshot reads pass the child's scalar to the same converters.
 */
#include "userdata/record_values.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace userdata {

std::optional<int> wholeNumberValue(const Value& v) {
    if (v.is_number_integer()) {
        // Unsigned values are compared while still unsigned, so a value such as 3000000000 is
        // rejected rather than passed through a signed conversion.
        if (v.is_number_unsigned()) {
            auto u = v.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
            return static_cast<int>(u);
        }
        auto i = v.get<std::int64_t>();
        if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) return std::nullopt;
        return static_cast<int>(i);
    }
    if (v.is_number_float()) {
        double d = v.get<double>();
        // Rejects infinities, NaN and fractions, so 3.0 reads as 3 and 3.5 reads as nothing.
        if (!std::isfinite(d) || std::trunc(d) != d) return std::nullopt;
        // The double-to-int cast below is defined only for values within int range, so this check
        // must come first.
        if (d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max()) return std::nullopt;
        return static_cast<int>(d);
    }
    return std::nullopt;
}

std::optional<double> numberValue(const Value& v) {
    // Integer kinds also pass here and read as double.
    if (!v.is_number()) return std::nullopt;
    return v.get<double>();
}

std::optional<std::string> textValue(const Value& v) {
    if (!v.is_string()) return std::nullopt;
    return v.get<std::string>();
}

std::optional<bool> flagValue(const Value& v) {
    if (!v.is_boolean()) return std::nullopt;
    return v.get<bool>();
}

std::optional<std::vector<std::string>> textListValue(const Value& v) {
    if (!v.is_array()) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(v.size());
    for (const Value& element : v) {
        // A single non-text element rejects the whole list; no partial list is returned.
        if (!element.is_string()) return std::nullopt;
        out.push_back(element.get<std::string>());
    }
    return out;
}

bool isKeyedMap(const Value& v) { return v.is_object(); }

const Value& child(const Value& map, const std::string& key) {
    // Because the result is returned by reference, the null for a missing key must outlive the
    // call.
    static const Value missing;
    if (!map.is_object()) return missing;
    auto it = map.find(key);
    return it == map.end() ? missing : *it;
}

std::optional<int> parseWholeNumber(const std::string& text) {
    const char* first = text.data();
    const char* last = first + text.size();
    // std::from_chars accepts a leading '-' but not '+', so a plus sign is skipped by hand.
    bool plus = first != last && *first == '+';
    if (plus) ++first;
    // A sign must be followed by digits: "+" or "-" alone, and "+-1", are not numbers.
    if (first == last || (plus && (*first < '0' || *first > '9'))) return std::nullopt;
    int value = 0;
    auto [end, error] = std::from_chars(first, last, value);
    // Trailing characters such as "3x", a leading space, and values beyond int range such as
    // "99999999999" all fail here.
    if (error != std::errc() || end != last) return std::nullopt;
    return value;
}

bool readFlag(const Value& record, const std::string& key, bool fallback) {
    return flagValue(child(record, key)).value_or(fallback);
}

int readWholeNumber(const Value& record, const std::string& key, int fallback) {
    return wholeNumberValue(child(record, key)).value_or(fallback);
}

double readNumber(const Value& record, const std::string& key, double fallback) {
    return numberValue(child(record, key)).value_or(fallback);
}

std::string readText(const Value& record, const std::string& key, const std::string& fallback) {
    return textValue(child(record, key)).value_or(fallback);
}

std::vector<std::string> readTextList(const Value& record, const std::string& key,
                                      const std::vector<std::string>& fallback) {
    return textListValue(child(record, key)).value_or(fallback);
}

std::optional<std::vector<std::string>> textListValue(const platform::Snapshot& node) {
    if (!node.isList()) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(node.childCount());
    bool allText = true;
    // The visit continues after a non-text element, but nothing more is appended. A null text is
    // never dereferenced, because allText is already false by then.
    node.forEachChild([&](const std::string&, const platform::Snapshot& element) {
        auto text = element.text();
        if (!text) allText = false;
        if (allText) out.push_back(std::move(*text));
    });
    // For example, ["a", 1, "b"] stops appending at 1 and reads as nothing.
    if (!allText) return std::nullopt;
    return out;
}

bool readFlag(const platform::Snapshot& record, const std::string& key, bool fallback) {
    // A missing key yields a scalar that fails the converter, so the fallback applies just as it
    // does for a Value record.
    return flagValue(record.child(key).scalar()).value_or(fallback);
}

int readWholeNumber(const platform::Snapshot& record, const std::string& key, int fallback) {
    return wholeNumberValue(record.child(key).scalar()).value_or(fallback);
}

double readNumber(const platform::Snapshot& record, const std::string& key, double fallback) {
    return numberValue(record.child(key).scalar()).value_or(fallback);
}

std::string readText(const platform::Snapshot& record, const std::string& key, const std::string& fallback) {
    return textValue(record.child(key).scalar()).value_or(fallback);
}

}  // namespace userdata

// The reading screen's list of verse entries ("Genesis_1:1. In the beginning..." in text
// order): the entries of a mapped compact text, if any, followed by entries it owns. It is only
// ever appended to, as a parse appends to its list.
//
// VerseSpan is a read-only view of either this list or a plain list of strings, so that the
// chapter selection and its index read both alike.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scripture/compact_text.h"

namespace scripture {

class VerseList {
public:
    VerseList() = default;
    explicit VerseList(std::shared_ptr<const CompactText> compact)
        : compact_(std::move(compact)), compactCount_(compact_ ? compact_->size() : 0) {}

    std::size_t size() const { return compactCount_ + owned_.size(); }
    bool empty() const { return size() == 0; }
    // `i` must be below size().
    std::string_view operator[](std::size_t i) const {
        return i < compactCount_ ? compact_->entry(i) : std::string_view(owned_[i - compactCount_]);
    }

    void append(std::vector<std::string>&& entries) {
        if (owned_.empty()) {
            owned_ = std::move(entries);
            return;
        }
        owned_.insert(owned_.end(), std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
    }
    void clear() {
        compact_.reset();
        compactCount_ = 0;
        owned_.clear();
    }

    friend bool operator==(const VerseList& a, const VerseList& b) { return sameEntries(a, b); }
    friend bool operator==(const VerseList& a, const std::vector<std::string>& b) { return sameEntries(a, b); }

private:
    template <class Other>
    static bool sameEntries(const VerseList& a, const Other& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i] != std::string_view(b[i])) return false;
        return true;
    }

    std::shared_ptr<const CompactText> compact_;
    std::size_t compactCount_ = 0;
    std::vector<std::string> owned_;
};

class VerseSpan {
public:
    VerseSpan(const std::vector<std::string>& strings) : strings_(&strings) {}  // NOLINT: a view of either
    VerseSpan(const VerseList& list) : list_(&list) {}                         // NOLINT

    std::size_t size() const { return list_ ? list_->size() : strings_->size(); }
    std::string_view operator[](std::size_t i) const { return list_ ? (*list_)[i] : std::string_view((*strings_)[i]); }

private:
    const std::vector<std::string>* strings_ = nullptr;
    const VerseList* list_ = nullptr;
};

}  // namespace scripture

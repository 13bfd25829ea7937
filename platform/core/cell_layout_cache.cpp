/*
 * Keeps the cell layout last computed for each row index below kKeptRows, together with the row's
 * label texts, fonts, line limits, detail flag and width. layout compares these with the cell
 * offered now and returns the kept layout on a match. Otherwise it measures with
 * TableView::cellTextLayout and stores the new key. A different measurer empties the whole cache
 * first.
 */
#include "platform/cell_layout_cache.h"

#include <bit>
#include <cstdint>

namespace platform {

namespace {

// Numbers compare by their bits, so that even a NaN size or width finds its own entry.
bool sameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// The auto parameters let these helpers take the private LabelKey type without naming it.
bool sameLabel(const auto& key, const Label& label) {
    return key.numberOfLines == label.numberOfLines && sameBits(key.fontSize, label.font.size) &&
           key.fontName == label.font.name && key.text == label.text;
}

void keep(auto& key, const Label& label) {
    key.text = label.text;
    key.fontName = label.font.name;
    key.fontSize = label.font.size;
    key.numberOfLines = label.numberOfLines;
}

}  // namespace

bool CellLayoutCache::matches(const Entry& entry, const TableCell& cell, double width) {
    // The detail label is compared only when it is shown, so a hidden detail's text never forces a
    // new measure.
    if (!entry.measured || !sameBits(entry.width, width) || entry.showsDetail != cell.showsDetailText) return false;
    if (!sameLabel(entry.text, cell.textLabel)) return false;
    return !cell.showsDetailText || sameLabel(entry.detail, cell.detailTextLabel);
}

TableView::CellTextLayout CellLayoutCache::layout(int row, const TableCell& cell, double width,
                                                  const TextMeasurer& measurer) {
    if (measurer_ != &measurer) {
        clear();
        measurer_ = &measurer;
    }
    // Negative rows and rows past the limit are measured on every call and never stored.
    if (row < 0 || row >= kKeptRows) return TableView::cellTextLayout(cell, width, measurer);
    const auto index = static_cast<std::size_t>(row);
    if (index < rows_.size() && matches(rows_[index], cell, width)) return rows_[index].layout;
    // Growing the vector to a far row leaves the rows in between with measured false, so they
    // match nothing until they are measured themselves.
    if (index >= rows_.size()) rows_.resize(index + 1);
    Entry& entry = rows_[index];
    entry.layout = TableView::cellTextLayout(cell, width, measurer);
    entry.measured = true;
    entry.width = width;
    entry.showsDetail = cell.showsDetailText;
    keep(entry.text, cell.textLabel);
    if (cell.showsDetailText) keep(entry.detail, cell.detailTextLabel);
    return entry.layout;
}

void CellLayoutCache::clear() {
    rows_.clear();
    measurer_ = nullptr;
}

}  // namespace platform

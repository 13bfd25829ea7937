#pragma once
// The layouts of a table's rows as last measured, so that a list put on screen again (the same
// chapter shown anew, with a parallel text beside each verse) is not wrapped and measured again.
//
// A row's layout is reused only while its cell has the same texts, fonts, line limits and
// detail text, at the same width, from the same measurer; a change of any of them (the reader's
// font or size, the window's width, another parallel text or none) measures the row anew.
// Colours (night mode) and selection do not change a layout. Checking a row costs a comparison
// of its texts, far less than wrapping them.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/table_view.h"

namespace platform {

class CellLayoutCache {
public:
    // TableView::cellTextLayout(cell, width, measurer) for the cell of `row`, kept from the last
    // time the row was measured when the cell is as it was then.
    TableView::CellTextLayout layout(int row, const TableCell& cell, double width, const TextMeasurer& measurer);
    void clear();

    // Rows beyond this are measured each time: the kept texts stay a bounded copy.
    static constexpr int kKeptRows = 2048;

private:
    struct LabelKey {
        std::string text, fontName;
        double fontSize = 0;
        int numberOfLines = 0;
    };
    struct Entry {
        bool measured = false;
        LabelKey text, detail;
        bool showsDetail = false;
        double width = 0;
        TableView::CellTextLayout layout;
    };
    static bool matches(const Entry& entry, const TableCell& cell, double width);
    std::vector<Entry> rows_;
    const TextMeasurer* measurer_ = nullptr;
};

}  // namespace platform

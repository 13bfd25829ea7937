// The raw touches of the reading screen's bars: the bottom bar's unit switch and scrub, the
// corner zones, the short taps, and summonContent(), which scrubs through a list shown.
#include <algorithm>

#include "reading/bible_view_controller.h"

namespace reading {

void BibleViewController::summonContent(double xw) {
    if (!(xw > 0)) xw = 0;  // also a fraction that is not a number
    if (xw > 1) xw = 1;
    content->reloadData();
    content->layoutIfNeeded();
    int count = 0;
    if (contentMode == "Cross References") count = static_cast<int>(referencesTitles.size());
    else if (contentMode == "History") count = static_cast<int>(historyTitles.size());
    else if (contentMode == "Highlights") count = static_cast<int>(highlightsTitles.size());
    else if (contentMode == "Books") count = scripture::kBookCount;
    if (contentMode == "Verses") return;

    const int row = std::max(1, static_cast<int>(xw * count));
    const int rows = content->numberOfRowsInSection(0);
    if (row <= rows) content->scrollToRowAtTop(row - 1, false);
    // Once more a moment later, after whatever else this event does to the table.
    env().mainQueue.asyncAfter(0.01, whileAlive([this, row] {
        if (row < content->numberOfRowsInSection(0)) content->scrollToRowAtTop(row - 1, false);
    }));
    bottomLabel->text = contentMode + " " + std::to_string(row) + "/" + std::to_string(count);
}

}  // namespace reading

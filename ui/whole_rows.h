#pragma once

class QAbstractItemView;

namespace ui {

// Keeps a view that scrolls by rows showing a whole row at its top. At the end of its
// range Qt lines the last row up with the bottom edge instead, which cuts the top row
// where the height is no whole number of rows; one more step of range keeps every
// position of the last full page a row position.
void keep_whole_top_row(QAbstractItemView* view);

}  // namespace ui

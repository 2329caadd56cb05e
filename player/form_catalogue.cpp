// The station catalogue's part of the main window.
#include <QScrollBar>

#include "player/player_window.h"

void TForm3::LoadRadios() {}

void TForm3::freeCatalogue() {}

void TForm3::loadGridPictures() {}

void TForm3::DrawQualityPics() {}

void TForm3::LoadLogo() { loadGridLogo(); }

int TForm3::url2ind(const char*) { return -1; }

void TForm3::showCatalogueStation(int index) {
  radioGrid->scrollToItem(radioGrid->item(index, 0), QAbstractItemView::PositionAtTop);
  radioGrid->selectRow(index);
}

void TForm3::Timer4SearchTimer() {}

void TForm3::repaintStatusCell(int row) {
  QModelIndex cell = radioGrid->model()->index(row, 0);
  QRect r = radioGrid->visualRect(cell);
  // A hidden or nonexistent cell has an invalid rectangle and is skipped, as is one scrolled out
  // of view. update() only schedules the painting, so frequent calls are merged.
  if (r.isValid() && radioGrid->viewport()->rect().intersects(r)) radioGrid->viewport()->update(r);
}

// rowAt gives -1 when no row lies at the top edge, as in an empty grid; callers get 0 then.
int TForm3::radioGridTopRow() const { return radioGrid->rowAt(0) < 0 ? 0 : radioGrid->rowAt(0); }

int TForm3::radioGridRowCount() const { return radioGrid->rowCount(); }

void TForm3::setRadioGridTopRow(int row) {
  // A row out of range has no item, so the scroll position stays as it is.
  if (QTableWidgetItem* item = radioGrid->item(row, 0)) radioGrid->scrollToItem(item, QAbstractItemView::PositionAtTop);
}

#include "player/catalogue/catalogue_grid.h"

namespace cataloguegrid {

void fill_whole_catalogue(ui::StringGridModel& grid, StationRows& table, int specialRowCount, bool withCity) {
  grid.beginUpdate();
  grid.setRowCount(0);
  grid.setRowCount(table.size());
  StationRowCells cells;
  for (int j = 0; j < table.size(); ++j) {
    cells.fill(table, j, specialRowCount, withCity);
    grid.setRow(j, cells.cells().data(), kColumns);
    table[j].gridRow = j;
  }
  grid.endUpdate();
}

void fill_pass_rows(ui::StringGridModel& grid, StationRows& table, int specialRowCount,
                    const std::vector<int>& stations) {
  grid.beginUpdate();
  grid.setRowCount(0);
  grid.setRowCount(std::max<int>(1, static_cast<int>(stations.size())));
  StationRowCells cells;
  int row = 0;
  for (int j : stations) {
    cells.fill(table, j, specialRowCount, true, kListTextLimit);
    grid.setRow(row, cells.cells().data(), kColumns);
    table[j].gridRow = row++;
  }
  grid.endUpdate();
}

void fill_nothing_found(ui::StringGridModel& grid, std::string_view text) {
  grid.beginUpdate();
  grid.setRowCount(0);
  grid.setRowCount(1);
  std::string_view cells[kColumns] = {{}, text, {}, "0"};
  grid.setRow(0, cells, kColumns);
  grid.endUpdate();
}

}  // namespace cataloguegrid

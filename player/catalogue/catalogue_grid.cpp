/*
 * Fills the station grid with 32-bit row keys instead of texts. Both station fills install a
 * source that turns a key back into cells from the table, and they note in the table which grid
 * row shows each station. The nothing-found row holds plain cells.
 */
#include "player/catalogue/catalogue_grid.h"

namespace cataloguegrid {

namespace {

// A row's source key: the table index and how the row shows it.
constexpr std::uint32_t kWithCity = 1u << 29;
constexpr std::uint32_t kCut = 1u << 30;
// The low 29 bits carry the index: station 5 with both flags has the key 0x60000005.
constexpr std::uint32_t kIndexMask = kWithCity - 1;

// The rows read their cells from the table when they are shown, so a refill copies no text.
void read_rows_from(ui::StringGridModel& grid, const StationRows& table, int specialRowCount) {
  // The table is captured by reference, so the object must outlive this source even if its rows
  // are freed.
  grid.setRowSource([&table, specialRowCount, cells = StationRowCells()](std::uint32_t key, std::string_view* out,
                                                                          int count) mutable {
    const int index = static_cast<int>(key & kIndexMask);
    if (!table.contains(index)) return;  // the table was freed: empty cells
    cells.fill(table, index, specialRowCount, (key & kWithCity) != 0, (key & kCut) ? kListTextLimit : 0);
    for (int c = 0; c < count && c < kColumns; ++c) out[c] = cells.cells()[static_cast<size_t>(c)];
  });
}

}  // namespace

void fill_whole_catalogue(ui::StringGridModel& grid, StationRows& table, int specialRowCount, bool withCity) {
  grid.beginUpdate();
  grid.setRowCount(0);
  grid.setRowCount(table.size());
  read_rows_from(grid, table, specialRowCount);
  const std::uint32_t how = withCity ? kWithCity : 0;
  for (int j = 0; j < table.size(); ++j) {
    grid.setSourceRow(j, static_cast<std::uint32_t>(j) | how);
    table.setGridRow(j, j);
  }
  grid.endUpdate();
}

void fill_pass_rows(ui::StringGridModel& grid, StationRows& table, int specialRowCount,
                    const std::vector<int>& stations) {
  grid.beginUpdate();
  grid.setRowCount(0);
  // An empty pass still leaves one row, which gets no key.
  grid.setRowCount(std::max<int>(1, static_cast<int>(stations.size())));
  read_rows_from(grid, table, specialRowCount);
  int row = 0;
  for (int j : stations) {
    grid.setSourceRow(row, static_cast<std::uint32_t>(j) | kWithCity | kCut);
    // Only stations in the pass get a row here; the others' entries are not touched.
    table.setGridRow(j, row++);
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

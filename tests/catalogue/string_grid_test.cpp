#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QSignalSpy>

#include "ui/string_grid.h"

namespace {

void set_row(ui::StringGrid& g, int row, std::initializer_list<std::string_view> cells) {
  std::vector<std::string_view> v(cells);
  g.setRowCells(row, v.data(), static_cast<int>(v.size()));
}

}  // namespace

TEST(StringGrid, CellsRowsAndText) {
  ui::StringGrid g(3);
  EXPECT_EQ(g.columnCount(), 3);
  g.setRowCount(3);
  set_row(g, 0, {"a", "", "c"});
  set_row(g, 1, {"\xC4\xEE\xEC"});  // Windows-1251 "Дом"
  g.setCell(2, 2, "z");
  EXPECT_EQ(g.cell(0, 0), "a");
  EXPECT_EQ(g.cell(1, 0), "");
  EXPECT_EQ(g.cell(2, 0), "c");
  EXPECT_EQ(g.cell(2, 1), "");
  EXPECT_EQ(g.cell(2, 2), "z");
  EXPECT_EQ(g.cell(0, 2), "");
  EXPECT_EQ(g.cell(5, 0), "");
  EXPECT_EQ(g.cell(0, -1), "");
  EXPECT_EQ(g.model()->data(g.model()->index(1, 0), Qt::DisplayRole).toString(), QString::fromUtf8("Дом"));
  g.setCell(1, 0, "b");
  EXPECT_EQ(g.cell(0, 0), "a");
  EXPECT_EQ(g.cell(1, 0), "b");
  EXPECT_EQ(g.cell(2, 0), "c");
  // A cell written from another cell of the grid.
  g.setCell(0, 1, g.cell(2, 0));
  EXPECT_EQ(g.cell(0, 1), "c");

  g.cellsModel()->insertRow(0);
  EXPECT_EQ(g.rowCount(), 4);
  EXPECT_EQ(g.cell(0, 1), "a");
  g.cellsModel()->removeRow(0);
  EXPECT_EQ(g.cell(0, 0), "a");
  g.setColumnCount(2);
  EXPECT_EQ(g.cell(1, 0), "b");
  EXPECT_EQ(g.cell(2, 0), "");
  g.clearContents();
  EXPECT_EQ(g.rowCount(), 3);
  EXPECT_EQ(g.cell(0, 0), "");
}

TEST(StringGrid, RefillsReuseTheArenaAndSignalOnce) {
  ui::StringGrid g(8);
  std::string text(60, 'x');
  std::vector<std::string_view> row(8, text);
  for (int round = 0; round < 6; ++round) {
    g.beginUpdate();
    g.setRowCount(20000);
    for (int r = 0; r < 20000; ++r) g.setRowCells(r, row.data(), 8);
    g.endUpdate();
  }
  // Garbage from earlier refills is given back: at most about twice the live text.
  EXPECT_LT(g.cellsModel()->arenaBytes(), 2u * 20000u * 8u * 62u + 1024u);
  QSignalSpy resets(g.model(), &QAbstractItemModel::modelReset);
  QSignalSpy changes(g.model(), &QAbstractItemModel::dataChanged);
  g.beginUpdate();
  g.setRowCount(5);
  g.setCell(0, 0, "one");
  g.endUpdate();
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(changes.count(), 0);
  g.setCell(1, 1, "two");
  EXPECT_EQ(changes.count(), 1);
}

TEST(StringGrid, PicturesStayUntilTheRowIsRewritten) {
  ui::StringGrid g(2);
  g.setRowCount(3);
  QPixmap pic(8, 8);
  pic.fill(Qt::red);
  g.cellsModel()->setPicture(0, 1, pic);
  ASSERT_NE(g.cellsModel()->picture(0, 1), nullptr);
  g.setCell(1, 1, "text");  // a cell's text alone keeps it
  EXPECT_NE(g.cellsModel()->picture(0, 1), nullptr);
  set_row(g, 1, {"", "new station"});
  EXPECT_EQ(g.cellsModel()->picture(0, 1), nullptr);
  g.cellsModel()->setPicture(0, 2, pic);
  g.setRowCount(2);
  g.setRowCount(3);
  EXPECT_EQ(g.cellsModel()->picture(0, 2), nullptr);
}

TEST(StringGrid, DrawsCellsThroughTheHooks) {
  ui::StringGrid g(2);
  g.resize(200, 100);
  g.setColumnWidth(0, 40);
  g.setColumnWidth(1, 150);
  g.setRowCount(3);
  set_row(g, 0, {"", "first"});
  QPixmap pic(8, 8);
  pic.fill(Qt::green);
  g.cellsModel()->setPicture(0, 1, pic);
  std::vector<std::pair<int, int>> drawn;
  g.OnDrawCell = [&](QPainter& p, int c, int r, const QRect& rect, const ui::CellState&) {
    drawn.emplace_back(c, r);
    if (c == 1 && r == 2) p.fillRect(rect, Qt::blue);
  };
  int colored = 0;
  g.OnGetCellColor = [&](int, int, QColor& f) {
    ++colored;
    f = Qt::red;
  };
  g.show();
  QImage shot = g.grab().toImage();
  EXPECT_GE(drawn.size(), 6u);
  EXPECT_GE(colored, 1);  // only cells with text ask for a colour
  QRect blue = g.cellRect(1, 2);
  EXPECT_EQ(QColor(shot.pixel(blue.center())), QColor(Qt::blue));
  QRect picture = g.cellRect(0, 1);
  EXPECT_EQ(QColor(shot.pixel(picture.center())), QColor(Qt::green));

  g.setRowCount(20);
  g.setTopRow(1);
  EXPECT_EQ(g.topRow(), 1);
  g.setTopRow(70);  // outside: ignored
  EXPECT_EQ(g.topRow(), 1);
  g.setSelectedRow(2);
  EXPECT_EQ(g.selectedRow(), 2);
  EXPECT_EQ(g.currentRow(), 2);
  g.setCurrentCell(-1, -1);
  EXPECT_EQ(g.selectedRow(), -1);
}

TEST(StringGrid, SourceRowsReadTheirCellsWhenShown) {
  ui::StringGrid g(3);
  std::vector<std::string> names = {"zero", "one", "two"};
  int reads = 0;
  std::string number;
  g.cellsModel()->setRowSource([&](std::uint32_t key, std::string_view* cells, int count) {
    ++reads;
    ASSERT_EQ(count, 3);
    number = std::to_string(key);
    cells[0] = number;
    cells[1] = key < names.size() ? std::string_view(names[key]) : std::string_view();
  });
  g.setRowCount(40);
  for (int r = 0; r < 40; ++r) g.cellsModel()->setSourceRow(r, static_cast<std::uint32_t>(r % 3));
  EXPECT_EQ(reads, 0);  // nothing is read before it is asked for
  EXPECT_EQ(g.cell(1, 2), "two");
  EXPECT_EQ(g.cell(2, 2), "");
  EXPECT_EQ(g.cellsModel()->arenaBytes(), 0u);

  // A view outlives the reads of other source rows, up to the number held.
  std::string_view held = g.cell(0, 4);
  for (int r = 10; r < 10 + ui::StringGridModel::kSourceRowsHeld - 1; ++r) (void)g.cell(0, r);
  EXPECT_EQ(held, "1");
  // The texts are those of the source when the row is read after a write.
  names[1] = "uno";
  const std::uint64_t writes = g.cellsModel()->writeCount();
  g.cellsModel()->setSourceRow(4, 1);
  EXPECT_GT(g.cellsModel()->writeCount(), writes);
  EXPECT_EQ(g.cell(1, 4), "uno");

  // A cell written into a source row makes it a row of its own with the other cells kept.
  g.setCell(2, 4, "own");
  names[1] = "changed";
  g.cellsModel()->setSourceRow(7, 1);
  EXPECT_EQ(g.cell(1, 4), "uno");
  EXPECT_EQ(g.cell(2, 4), "own");
  EXPECT_EQ(g.cell(1, 7), "changed");
  // Rows removed and the grid emptied: the arena goes.
  g.setRowCount(0);
  EXPECT_EQ(g.cellsModel()->arenaBytes(), 0u);
}

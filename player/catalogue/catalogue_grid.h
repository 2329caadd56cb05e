#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "player/catalogue/station_catalogue.h"
#include "ui/string_grid.h"

// Refills of the station grid from the table. Each writes whole rows inside one
// begin/end update of the grid and sets gridRow of every station it shows. The station
// rows read their texts from the table when they are shown: the table object must
// outlive them (a table moved into it shows at once, a freed one gives empty rows).
namespace cataloguegrid {

inline constexpr int kColumns = 8;
// Column 1 of a pass or a list-number row holds at most this many bytes.
inline constexpr size_t kListTextLimit = 127;

// Row j shows station j, for every station (withCity: the partner and user rows show
// their city too).
void fill_whole_catalogue(ui::StringGridModel& grid, StationRows& table, int specialRowCount, bool withCity);
// Rows 0.. show the stations of a pass, in order; an empty list gives one empty row.
void fill_pass_rows(ui::StringGridModel& grid, StationRows& table, int specialRowCount,
                    const std::vector<int>& stations);
// One row: the nothing-found text in column 1, "0" in column 3.
void fill_nothing_found(ui::StringGridModel& grid, std::string_view text);

}  // namespace cataloguegrid

#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "gage/annual_minima.h"
#include "io/streams.h"
#include "table/csv_reader.h"

// A table of annual minima as a report publishes them (`q7est gage
// --minima FILE`): CSV or tab-separated text with a header row, read as the
// daily record is (record_reader.h: '#' comment lines, the delimiter found
// from the header, the batch's fault texts).
//
// - The year column is named `year`; the minimum column `minimum`, or else
//   the other column of a two-column table. Names are found as every
//   table's are (column_finder.h: ASCII case and the blanks around them
//   ignored).
// - A year is a whole number from 1 to 9999, each after the one before it
//   (a year the table leaves out is not counted); a minimum is a number of
//   cubic feet per second, 0 or above (a zero year is a 0). Anything else
//   is an error naming its line and column: a table of published minima has
//   no missing values to guess at.
//
//   year,minimum\n1991,4.2\n1992,0\n1994,3.1
//     -> years 1991, 1992, 1994 counted, minima {4.2, 0, 3.1}

struct [[nodiscard]] minima_outcome {
  bool faulty() const { return !message.empty(); }
  long line = 0;        // where the error is (0: the table as a whole)
  std::string message;  // what is wrong, or empty:
  //   the header lacks the column year; it has the columns "when", "minimum"
  //   column year: "19x1" is not a year (a whole number from 1 to 9999)
  //   column year: 1995 repeats the year of line 4
  //   column year: 1994 is before 1995 of line 4
  //   column minimum: "Ice" is not a number
  //   column minimum: -3 is negative
  //   column minimum: the minimum is empty
  //   the table has no years
  bool read_failed = false;
};

// Reads the table from `source` into `years` (each counted, its minimum
// set, minimum_day 0, first_day and last_day 0: no calendar is known).
minima_outcome read_given_minima(input_device& source, std::size_t max_line, std::vector<climatic_year>& years);

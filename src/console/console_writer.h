#pragma once
#include <cstddef>

#include "console/console_state.h"

// The console writer: every output record passes through here on its way to
// standard output. Column 1 of a record is its carriage-control character; it
// is not shown but chooses the spacing before the record's line. The last line
// of each statement stays open (`line_end_owed`, in console_state.h) until
// the next record, the next console read or the end of the run, so that
// answers are typed on the line below their prompt.
//
// On a terminal every record reaches it at once. Otherwise the bytes are
// buffered; they are handed on when the buffer fills, before the program waits
// for input, and at the end of the run. A failed write ends the run with
// diagnostic 22 naming the statement whose bytes could not be written.

// Writes a record of `length` cells (`cells[0]` is column 1). A record closed
// by a new-record item gets its line end at once; the last record of a
// statement leaves it owed.
//   write_record(console, 34, "  Enter site id", 15, false) after an owed line end
//     -> "\r\n Enter site id", line end owed again
void write_record(console_state& console, int statement, const char* cells, std::size_t length,
                  bool closed_by_new_record);

// The same record given as its column 1 and the columns after it, so that a
// text need not be gathered behind its control character first.
//   write_shown_record(console, 34, ' ', " Enter site id", 14, false)
//     == write_record(console, 34, "  Enter site id", 15, false)
void write_shown_record(console_state& console, int statement, char control, const char* shown,
                        std::size_t shown_length, bool closed_by_new_record);

// Writes the owed line end, if any.
void end_pending_line(console_state& console);

// Hands every buffered byte to standard output.
void flush_output(console_state& console);

// From here on a failed write is dropped silently: the run is already ending
// with a diagnostic, and only one is ever printed.
void stop_reporting_output_failures(console_state& console);

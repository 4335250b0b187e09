#pragma once

// `q7est gage FILE [OPTIONS]` and `q7est gage --sites FILE [OPTIONS]`: the
// low-flow statistics of gauged sites from their daily-flow records, each
// weighted with the regression estimate when its basin characteristics are
// given. `argv[0]` is "gage". Returns the exit status:
//   0  the report or every row was written (a refused fit or a bad record
//      in a sites table included: its row says why)
//   1  the record (or the sites table) cannot be opened, read or used, or
//      the output cannot be written
//   2  a wrong command line
// Errors are one line on standard error:
//   q7est: flows.csv:14: column flow: -3 is negative
//   q7est: gage: --days: "0" is not a whole number from 1 to 366
int run_gage_command(int argc, const char* const* argv);

# Writes a batch input of N rows (a header, then the rows) to standard output:
#   awk -v rows=1000000 -v kind=valid -f make_rows.awk > sites.csv
#
# kind=valid (the default): every row is estimated. The three regions in
# turn, each value drawn over its region's applicable range (as in
# src/models/characteristics.cc: region 1 area 5.27 to 360, slope 3.7 to
# 25.9, precip 52 to 60; region 2 area 2.08 to 423, slope 2.2 to 47.8 or 99,
# precip 52 to 72; region 3 area 3.7 to 510, slope 3.8 to 21.9), region 2's
# slope 99 ("not applicable") in one of its rows in 10, and a pass-through
# column, quoted (it holds a comma) in one row in 3.
# kind=refused: the same rows, each with one value just outside its range
# (above the upper bound by up to a quarter of it), so every row is refused
# with a range message.
#
# format=jsonl: the same rows as JSON Lines (the header's names as keys,
# the numbers as JSON numbers, region 3's empty precip as null), for
# `q7est batch --input-format jsonl`.
#
# The generator is its own Park-Miller generator (products stay below 2^53),
# so every awk gives the same file for the same seed (-v seed=N, default 1).

function next_random() {
  state = (state * 16807) % 2147483647
  return state / 2147483647
}

# A value from lo to hi, with two decimals, inside both.
function within(lo, hi) {
  return sprintf("%.2f", lo + (hi - lo) * next_random() * 0.999 + 0.001)
}

BEGIN {
  if (rows == "") rows = 1000000
  if (kind == "") kind = "valid"
  if (seed == "") seed = 1
  if (format == "") format = "csv"
  if (kind != "valid" && kind != "refused") { print "make_rows.awk: kind is valid or refused" > "/dev/stderr"; exit 2 }
  if (format != "csv" && format != "jsonl") { print "make_rows.awk: format is csv or jsonl" > "/dev/stderr"; exit 2 }
  state = seed % 2147483646 + 1
  if (format == "csv") print "site_id,region,area,slope,precip,stream"
  for (i = 0; i < rows; i++) {
    region = i % 3 + 1
    if (region == 1) {
      area = within(5.27, 360); slope = within(3.7, 25.9); precip = sprintf("%.1f", 52 + 8 * next_random())
      if (kind == "refused") area = sprintf("%.2f", 361 + 90 * next_random())
    } else if (region == 2) {
      area = within(2.08, 423)
      slope = (int(i / 3) % 10 == 0) ? "99" : within(2.2, 47.8)
      precip = sprintf("%.1f", 52 + 20 * next_random())
      if (kind == "refused") precip = sprintf("%.1f", 72.1 + 18 * next_random())
    } else {
      area = within(3.7, 510); slope = within(3.8, 21.9); precip = ""
      if (kind == "refused") slope = sprintf("%.2f", 22 + 5 * next_random())
    }
    if (format == "jsonl") {
      stream = (i % 3 == 0) ? sprintf("Creek %d, upper", i % 97) : sprintf("Creek %d", i % 97)
      printf "{\"site_id\":\"S%08d\",\"region\":%d,\"area\":%s,\"slope\":%s,\"precip\":%s,\"stream\":\"%s\"}\n", \
             i, region, area, slope, precip == "" ? "null" : precip, stream
      continue
    }
    if (i % 3 == 0) stream = sprintf("\"Creek %d, upper\"", i % 97)
    else stream = sprintf("Creek %d", i % 97)
    printf "S%08d,%d,%s,%s,%s,%s\n", i, region, area, slope, precip, stream
  }
}

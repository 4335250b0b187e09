#pragma once
#include <string>

// The text a report shows for a flow: the one decimal of the dialogue's
// report (its own rounding, ties included: fixed_field.h), or three
// significant figures in fixed notation where one decimal would show a
// flow that is not zero as 0.0.
//   report_text(9.185227f)      -> "9.2"
//   report_text(42.25f)         -> "42.3"    (the report's tie rule)
//   report_text(0.25f)          -> "0.2"
//   report_text(1234.56f)       -> "1234.6"
//   report_text(0.0f)           -> "0.0"     (region 1's zero flow)
//   report_text(0.05f)          -> "0.1"     (0.05f is 0.0500000007...)
//   report_text(0.04f)          -> "0.0400"
//   report_text(0.00017815427f) -> "0.000178"
// Needs a finite flow.
std::string report_text(float flow);

#pragma once
#include <string>

#include "batch/batch_run.h"

// `q7est ranges`: each region's characteristics in the order the dialogue
// asks for them, with the batch column that holds each, its unit and its
// applicable range (both ends included), from the estimating core. The
// value that stands for "not applicable" (region 2's slope 99) has a column
// of its own. CSV, as the batch writes it, or JSON Lines:
//   region,characteristic,unit,lowest,highest,not_applicable
//   1,area,square miles,5.27,360,
//   2,slope,feet per mile,2.2,47.8,99
//   {"region":3,"characteristic":"slope","unit":"feet per mile","lowest":3.8,"highest":21.9,"not_applicable":null}
std::string ranges_text(batch_format format);

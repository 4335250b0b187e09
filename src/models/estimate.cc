/*
 * Prepares the inputs once and hands them to the region's routine.
 */
#include "models/estimates.h"
#include "models/regions.h"

region_estimates estimate(region_id region, const site_characteristics& site, estimate_trace* trace) {
  const site_inputs in = prepare_inputs(region, site);
  // The trace is cleared first, so figures from an earlier call cannot survive in a reused one.
  if (trace != nullptr) {
    *trace = estimate_trace{};
    trace->inputs = in;
  }
  switch (region) {
    case region_id::one: return r1(in, trace);
    case region_id::two: return r2(in, trace);
    case region_id::three: return r3(in, trace);
  }
  return {};
}

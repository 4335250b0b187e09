#pragma once
#include <cstdint>

// The one site record shared by the entry dialogue, the region routines and
// the report. Zero when the run starts and never cleared between sites, so a
// field that a region does not write keeps the value of an earlier site.
struct site_record {
  float area;     // drainage area, square miles
  float slope;    // channel slope, feet per mile (region 2: 0 for "not applicable")
  float precip;   // precipitation index, inches
  float larea;    // log10(area), regions 2 and 3
  float lslope;   // log10 of the slope as entered, regions 2 and 3
  float lprecip;  // log10(precip - 50), region 2
  float q72;      // estimate of Q(7,2)
  float q710;     // estimate of Q(7,10)
  float q72lo;    // lower 90 percent prediction limit of Q(7,2)
  float q710lo;   // lower limit of Q(7,10)
  float q72hi;    // upper limit of Q(7,2)
  float q710hi;   // upper limit of Q(7,10)
  std::int32_t outflag;  // read by the report's warning step; nothing sets it
};

extern site_record c1;

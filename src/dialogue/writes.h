#pragma once
#include "console/console_state.h"
#include "dialogue/session.h"
#include "models/characteristics.h"
#include "models/estimates.h"

// Everything the dialogue writes, as the runs of statements between two of
// its reads. Each run's layouts are compiled into its bytes
// (console/compiled_writes.h).

// The banner that opens every site (3 empty lines, banner1 to banner4 each
// followed by an empty line, 2 empty lines, banner5, banner6, 5 empty lines)
// and the site prompt: statements 20 to 34.
void write_banner_and_site_prompt(console_state& console);

// The region prompt (44); after an invalid region, the message first (53 to 56).
void write_region_prompt(console_state& console);
void write_invalid_region_and_prompt(console_state& console);

// The prompt of one characteristic; after a value out of range, the range
// message between two empty lines first.
void write_characteristic_prompt(console_state& console, region_id region, characteristic which);
void write_refusal_and_prompt(console_state& console, region_id region, characteristic which);

// The empty line before the estimate (173), the report of one site (181 to
// 216: the first four title lines again, a heading that names the site and
// the region, the two rows of estimates with their 90 percent prediction
// limits) and the another-site prompt (222).
void write_report_and_another_prompt(console_state& console, const dialogue_session& session,
                                     const region_estimates& estimates);

// "Improper response." (233) and the another-site prompt again.
void write_improper_response_and_prompt(console_state& console);

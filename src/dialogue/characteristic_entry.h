#pragma once
#include "console/console_state.h"
#include "dialogue/session.h"
#include "models/characteristics.h"

// Asks for the characteristics of `region` one at a time, asking again for
// each value outside its applicable range until every one is accepted, and
// returns them as given (region 2's slope answer 99 included). A null answer
// (`,` or `/`) supplies no value: the value kept in `session` from an earlier
// answer, or 0 at the first site, is judged instead.
site_characteristics enter_characteristics(console_state& console, region_id region, dialogue_session& session);

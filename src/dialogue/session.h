#pragma once
#include <cstdint>

#include "models/characteristics.h"

// Everything one run of the dialogue keeps from site to site. It starts
// zero-filled, as a new process does, and is never cleared between sites: a
// value a later answer does not supply stays as it was.
struct dialogue_session {
  char siteid[32]{};        // as typed, or "<no site id given>", blank-padded
  std::int32_t region = 0;  // as typed; a null answer keeps the earlier one
  char answer[3]{};         // the reply to the another-site question
  // The characteristics as the reads left them, so that a null answer keeps
  // the earlier site's value. Region 2's slope answer 99 is kept as 0.
  site_characteristics kept{};
  std::int32_t outflag = 0;  // read by the report's warning step; nothing sets it
};

#pragma once

// The whole dialogue on the console: banner, site identifier, region,
// characteristics, estimates and report, site after site, until the user
// quits (exit status 0) or a diagnostic ends the run. Each call is a run of
// its own, starting from nothing kept.
[[noreturn]] void run_dialogue();

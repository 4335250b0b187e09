#pragma once

// The whole dialogue: banner, site identifier, region, characteristics,
// estimates and report, site after site, until the user quits (exit status
// 0) or a diagnostic ends the run.
[[noreturn]] void MAIN__();

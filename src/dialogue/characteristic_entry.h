#pragma once

// Asks for the characteristics of `region` (1, 2 or 3) one at a time, into
// the site record `c1`, asking again for each value outside its range until
// every one is accepted.
void enter_characteristics(int region);

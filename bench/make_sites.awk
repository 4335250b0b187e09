# Writes the answers of a q7est session over N sites, spread over the three
# regions, to standard output:
#   awk -v sites=100000 -v seed=7 -f make_sites.awk > sites.txt
#
# A site is its identifier line, its region line, its characteristics in the
# order the program asks for them, and "y" for the next site; the last site
# is answered with an empty line, which ends the run. Mixed in, as a user
# would type them: empty identifiers, invalid regions (each followed by a
# valid one), values outside the applicable range (each followed by a valid
# one), and the region 2 slope answer 99.
#
# The counts of what was mixed in go to standard error as one line,
#   sites=N invalid_regions=R refused_values=V
# so that the caller can check that the program saw the same input.
#
# The generator is its own Park-Miller generator (products stay below 2^53),
# so every awk gives the same file for the same seed.

function next_random() {
  state = (state * 16807) % 2147483647
  return state / 2147483647
}

# A whole number from lo to hi, both included.
function pick(lo, hi) { return lo + int(next_random() * (hi - lo + 1)) }

# Hundredths as typed: "57", "12.5" or "123.45".
function typed(hundredths) {
  if (hundredths % 100 == 0) return sprintf("%d", hundredths / 100)
  if (hundredths % 10 == 0) return sprintf("%d.%d", int(hundredths / 100), (hundredths % 100) / 10)
  return sprintf("%d.%02d", int(hundredths / 100), hundredths % 100)
}

# One characteristic, its range in hundredths; sometimes refused first.
function answer(lo, hi) {
  if (next_random() < refuse_share) {
    refused++
    if (next_random() < 0.5) print typed(int(lo / 2))
    else print typed(hi * 2)
  }
  print typed(pick(lo, hi))
}

BEGIN {
  if (sites == "") sites = 100000
  if (seed == "") seed = 1
  state = seed % 2147483646 + 1
  refuse_share = 0.03
  invalid_share = 0.02
  split("7 0 4 50 -3 100 98", invalid_regions, " ")

  for (n = 1; n <= sites; n++) {
    if (next_random() < 0.05) print ""
    else printf "KL-%06d\n", n

    if (next_random() < invalid_share) {
      invalid++
      print invalid_regions[pick(1, 7)]
    }
    region = pick(1, 3)
    print region

    if (region == 1) {
      answer(527, 36000)
      answer(370, 2590)
      answer(5200, 6000)
    } else if (region == 2) {
      answer(208, 42300)
      if (next_random() < 0.1) print "99"
      else answer(220, 4780)
      answer(5200, 7200)
    } else {
      answer(370, 51000)
      answer(380, 2190)
    }

    print (n < sites ? "y" : "")
  }
  printf "sites=%d invalid_regions=%d refused_values=%d\n", sites, invalid, refused > "/dev/stderr"
}

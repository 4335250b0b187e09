# The package's estimates are the batch's, bit for bit.

# Sites of every region, in and out of range, with every note, refusals,
# and basins across regions.
sites <- data.frame(
  site_id = seq_len(22),
  region = c(1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 4, 0, NA, NA, NA, NA, NA, 2, 1),
  area = c(100, 5.27, 360, 12.5, 100, 10, 200, 2.07, 423, 100, 3.7, 900, 510, 100, 100,
           100, 100, 50, 100, 100, NA, -3),
  slope = c(10, 3.7, 25.9, 8.1, 10, 99, 20, 5, 47.8, 10, 21.9, 10, 3.8, 10, 10, 10, 10,
            99, 10, 10, 10, 10),
  precip = c(56, 52, 60, 54.3, 60, 55, 65, 60, 72, NA, NA, NA, 1, 56, 56, 56, 56, 60, NA,
             56, NA, 56),
  pct_region1 = c(rep(NA, 15), 60, 33.3, 0, 0, 150, NA, NA),
  pct_region2 = c(rep(NA, 15), 0, 33.3, 100, 0.5, NA, NA, NA),
  pct_region3 = c(rep(NA, 15), 40, 33.4, 0, 99.5, -50, NA, NA))

same_as_batch <- function(sites, extrapolate) {
  batch <- batch_of(sites, if (extrapolate) "--extrapolate" else character())
  ours <- estimate(sites$region, sites$area, sites$slope, sites$precip, sites$pct_region1,
                   sites$pct_region2, sites$pct_region3, extrapolate = extrapolate)
  for (column in c("q72", "q72_lo", "q72_hi", "q710", "q710_lo", "q710_hi"))
    expect_identical(ours[[column]], as_float(batch[[column]]), label = column)
  expect_identical(ours$p_zero, as.double(batch$p_zero))
  expect_identical(ours$status, batch$status)
  expect_identical(ours$note, ifelse(is.na(batch$note), "", batch$note))
}

test_that("estimate equals q7est batch on sites of every kind", {
  skip_if(batch_program() == "", "Q7EST_PROGRAM names no q7est program")
  same_as_batch(sites, extrapolate = FALSE)
})

test_that("estimate equals q7est batch --extrapolate", {
  skip_if(batch_program() == "", "Q7EST_PROGRAM names no q7est program")
  same_as_batch(sites, extrapolate = TRUE)
})

test_that("estimate_frame equals q7est batch --column for a mapped column", {
  skip_if(batch_program() == "", "Q7EST_PROGRAM names no q7est program")
  frame <- sites[, c("site_id", "region", "area", "slope", "precip")]
  names(frame)[names(frame) == "area"] <- "DA_SQMI"
  batch <- batch_of(frame, c("--column", "area=DA_SQMI"))
  ours <- estimate_frame(frame, area = "DA_SQMI")
  expect_identical(names(ours), names(batch))
  expect_identical(ours$q710_hi, as_float(batch$q710_hi))
  expect_identical(ours$status, batch$status)
})

test_that("ranges are those q7est ranges lists", {
  skip_if(batch_program() == "", "Q7EST_PROGRAM names no q7est program")
  listed <- read.csv(text = system2(batch_program(), "ranges", stdout = TRUE),
                     stringsAsFactors = FALSE)
  ours <- ranges()
  expect_identical(ours$region, listed$region)
  expect_identical(ours$characteristic, listed$characteristic)
  expect_identical(ours$unit, listed$unit)
  expect_identical(ours$lowest, as_float(listed$lowest))
  expect_identical(ours$highest, as_float(listed$highest))
  expect_identical(ours$not_applicable, as.double(listed$not_applicable))
})

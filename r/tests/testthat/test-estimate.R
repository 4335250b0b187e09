# estimate, estimate_frame and ranges on their own: recycling, the
# arguments refused, the frame's columns found and added.

test_that("arguments are recycled by R's rules", {
  one <- estimate(3, 100, 10)
  many <- estimate(3, c(100, 100, 50), 10)
  expect_identical(nrow(many), 3L)
  expect_identical(many$q72[1:2], rep(one$q72, 2))
  expect_identical(many$region, c(3, 3, 3))
  expect_identical(nrow(estimate(3, numeric(), 10)), 0L)
  expect_warning(estimate(3, c(1, 2, 3), c(10, 20)), "not a multiple")
})

test_that("a site that cannot be estimated has NA and the batch's reason", {
  cases <- list(
    list(region = 4, area = 100, slope = 10, precip = 56, status = 'region must be 1, 2 or 3, not "4"'),
    list(region = 2, area = 100, slope = 10, precip = NA, status = "precip is empty, region 2 needs it"),
    list(region = 3, area = 900, slope = 10, precip = NA,
         status = "area 900 is out of range: region 3 takes 3.7 to 510"),
    list(region = NA, area = 100, slope = 10, precip = 56,
         status = "region must be 1, 2 or 3, not empty"))
  for (case in cases) {
    site <- estimate(case$region, case$area, case$slope, case$precip)
    expect_identical(site$status, case$status)
    expect_true(all(is.na(unlist(site[c("q72", "q72_lo", "q72_hi", "q710", "q710_lo", "q710_hi")]))))
  }
})

test_that("status and note are character, and p_zero is region 1's", {
  site <- estimate(1, 100, 10, 56)
  expect_type(site$status, "character")
  expect_type(site$note, "character")
  expect_identical(site$note, "Q(7,10) is zero: zero-flow probability 0.33 exceeds 0.1")
  expect_identical(site$q710, 0)
  expect_true(site$p_zero > 0.1 && site$p_zero < 0.5)
  expect_true(is.na(estimate(3, 100, 10)$p_zero))
})

test_that("arguments that are not numbers are refused with the reason", {
  cases <- list(
    list(quote(estimate(2.5, 100, 10)), "region must hold whole numbers (1, 2 or 3), but region[1] is 2.5"),
    list(quote(estimate(3, "100", 10)), "area must be numbers (NA for none given), not character"),
    list(quote(estimate(3, 100, 10, extrapolate = NA)), "extrapolate must be TRUE or FALSE"),
    list(quote(estimate_frame(list(region = 3))), "estimate_frame takes a data frame"),
    list(quote(estimate_frame(data.frame(region = 3, area = 1))), "the frame has no column \"slope\" for slope"),
    list(quote(estimate_frame(data.frame(region = 3, area = 1, slope = 1, q72 = 1), precip = NULL)),
         "the frame already has the result column \"q72\""),
    list(quote(estimate_frame(data.frame(Region = 3, region = 3, area = 1, slope = 1))),
         "the frame has 2 columns named \"region\""))
  for (case in cases) expect_error(eval(case[[1]]), case[[2]], fixed = TRUE)
})

test_that("estimate_frame finds its columns as the batch matches a header", {
  frame <- data.frame(" Region " = c(3, 1), DA_SQMI = c(100, 100), SLOPE = 10, precip = c(NA, 56),
                      stream = c("Kell", "Mill"), check.names = FALSE)
  out <- estimate_frame(frame, area = "da_sqmi")
  expect_identical(names(out), c(names(frame), "q72", "q72_lo", "q72_hi", "q710", "q710_lo",
                                 "q710_hi", "status", "note", "p_zero"))
  expect_identical(out$stream, frame$stream)
  expect_identical(out$q72, estimate(c(3, 1), 100, 10, c(NA, 56))$q72)
  # No precip column: region 3 needs none, region 2 is refused for it.
  none <- estimate_frame(data.frame(region = c(3, 2), area = 100, slope = 10), precip = NULL)
  expect_identical(none$status[1], "ok")
  expect_identical(none$status[2], "precip is empty, region 2 needs it")
})

test_that("estimate_frame reads text cells as the batch reads fields", {
  frame <- data.frame(region = c("3", "3", "2"), area = c("100", "12 sq mi", "10"), slope = c(10, 10, 99),
                      precip = c(NA, NA, 55))
  out <- estimate_frame(frame)
  expect_identical(out$status, c("ok", 'area "12 sq mi" is not a number', "ok"))
  expect_identical(out$q72[1], estimate(3, 100, 10)$q72)
  expect_identical(out$q72[3], estimate(2, 10, 99, 55)$q72)
  expect_true(is.na(out$q710[3]))
})

test_that("a basin across regions is weighted by its shares", {
  basin <- estimate(NA, 100, 10, 56, pct_region1 = 60, pct_region2 = 0, pct_region3 = 40)
  expect_identical(basin$note, paste("region 1's Q(7,10) is zero: zero-flow probability 0.33 exceeds 0.1;",
                                     "weighted: 60% region 1, 40% region 3"))
  expect_identical(names(basin)[5:7], c("pct_region1", "pct_region2", "pct_region3"))
  # A share not given is none.
  expect_identical(estimate(NA, 100, 10, 56, pct_region1 = 60, pct_region3 = 40)$q72, basin$q72)
})

test_that("ranges lists each region's characteristics", {
  r <- ranges()
  expect_identical(r$region, c(1L, 1L, 1L, 2L, 2L, 2L, 3L, 3L))
  expect_identical(r$characteristic[r$region == 3], c("area", "slope"))
  expect_identical(r$not_applicable[r$region == 2 & r$characteristic == "slope"], 99)
  expect_equal(r$lowest[r$region == 1 & r$characteristic == "area"], 5.27, tolerance = 1e-7)
})

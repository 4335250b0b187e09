# The gauged-site functions are q7est gage's analysis.

# A made-up record of 25 years: a seasonal flow with noise, a few days
# missing and one year's minima at zero.
record <- local({
  set.seed(7)
  dates <- seq(as.Date("1990-04-01"), as.Date("2015-03-31"), by = "day")
  flows <- round(exp(2.5 + 0.8 * cos(2 * pi * as.numeric(dates) / 365.25) +
                     rnorm(length(dates), 0, 0.3)), 2)
  flows[dates >= as.Date("2001-08-01") & dates < as.Date("2001-08-20")] <- 0
  flows[c(400, 401, 5000)] <- NA
  data.frame(date = dates, flow = flows)
})

# q7est gage --format csv on `record` with `options`, read back.
gage_rows <- function(options) {
  input <- tempfile(fileext = ".csv")
  on.exit(unlink(input))
  write.csv(transform(record, date = format(date)), input, row.names = FALSE, na = "",
            quote = FALSE)
  output <- system2(batch_program(), c("gage", input, "--format", "csv", options), stdout = TRUE)
  read.csv(text = output, na.strings = "", stringsAsFactors = FALSE)
}

test_that("weighted equals q7est gage with the basin", {
  skip_if(batch_program() == "", "Q7EST_PROGRAM names no q7est program")
  row <- gage_rows(c("--region", "3", "--area", "100", "--slope", "10"))
  ours <- weighted(record, region = 3, area = 100, slope = 10)
  expect_identical(c(ours$mean, ours$sd, ours$skew), c(row$mean, row$sd, row$skew))
  expect_identical(c(ours$years, ours$zero_years), c(row$years, row$zero_years))
  s <- ours$statistics
  expect_identical(unlist(s["Q(7,2)", c("value", "lower", "upper", "weighted", "weighted_lo",
                                        "weighted_hi")], use.names = FALSE),
                   unlist(row[, c("q7_2", "q7_2_lo", "q7_2_hi", "q7_2_w", "q7_2_w_lo",
                                  "q7_2_w_hi")], use.names = FALSE))
  expect_identical(s["Q(7,10)", "regression"], as_float(row$q7_10_reg))
  expect_identical(s["Q(7,10)", "weighted_hi"], row$q7_10_w_hi)
  expect_identical(ours$regression_status, row$regression_status)
})

test_that("at_site with options equals q7est gage with the same", {
  skip_if(batch_program() == "", "Q7EST_PROGRAM names no q7est program")
  row <- gage_rows(c("--days", "3", "--year-start", "10-01", "--allow-missing", "5",
                     "--recurrence", "2,5,20", "--limits", "approximate"))
  ours <- at_site(record$date, record$flow, days = 3, year_start = "10-01", allow_missing = 5,
                  recurrence = c(2, 5, 20), limits = "approximate")
  expect_identical(ours$statistics$value, c(row$q3_2, row$q3_5, row$q3_20))
  expect_identical(ours$statistics$lower, c(row$q3_2_lo, row$q3_5_lo, row$q3_20_lo))
  expect_identical(ours$years, row$years)
})

test_that("annual_minima lists every year the record touches", {
  minima <- annual_minima(record)
  expect_identical(minima$year, 1991:2015)
  # A year is named by the calendar year it ends in: the years holding the
  # missing days (1991-05-05, 1991-05-06, 2003-12-08) are 1992 and 2004, left
  # out; 2002's minimum is the zero run of August 2001.
  expect_identical(minima$counted, !(minima$year %in% c(1992, 2004)))
  expect_identical(minima$reason[minima$year == 1992], "days without a flow")
  expect_identical(minima$minimum[minima$year == 2002], 0)
  expect_identical(minima$end_date[minima$year == 2002], as.Date("2001-08-07"))
  # Allowed missing days count the year, flagged.
  allowed <- annual_minima(record, allow_missing = 2)
  expect_identical(allowed$flagged[allowed$year == 1992], TRUE)
  expect_identical(allowed$flagged[allowed$year == 1993], FALSE)
})

test_that("the seven-day minimum is the least mean of seven days", {
  dates <- seq(as.Date("2000-04-01"), as.Date("2001-03-31"), by = "day")
  flows <- rep(5, length(dates))
  flows[dates == as.Date("2000-09-10")] <- 1
  minima <- annual_minima(dates, flows)
  expect_identical(minima$minimum, (6 * 5 + 1) / 7)
  expect_identical(minima$end_date, as.Date("2000-09-10"))
})

test_that("faulty records and options are refused with the reason", {
  dates <- as.Date(c("2000-01-01", "2000-01-03", "2000-01-02"))
  cases <- list(
    list(quote(annual_minima(dates, c(1, 2, 3))), "dates[3] (2000-01-02) is before the date before it"),
    list(quote(annual_minima(dates[1:2], c(1, -2))), "flows[2] (2000-01-03) is negative"),
    list(quote(annual_minima(dates, c(1, 2))), "dates and flows must be of one length, not 3 and 2"),
    list(quote(annual_minima(dates, 1:3, year_start = "02-29")), "not a day of every year"),
    list(quote(annual_minima(dates, 1:3, days = 0)), "days must be a whole number from 1 to 366"),
    list(quote(at_site(dates, 1:3, recurrence = 1)), "recurrence interval must be a number of years above 1"),
    list(quote(weighted(dates, 1:3)), "needs the basin's characteristics"),
    list(quote(annual_minima(data.frame(a = 1))), "needs a date column and a flow column"))
  for (case in cases) expect_error(eval(case[[1]]), case[[2]], fixed = TRUE)
})

test_that("a record too short is not fitted, and says why", {
  minima <- at_site_minima(2001:2005, c(1, 2, 3, 4, 5))
  expect_false(minima$fitted)
  expect_match(minima$refusal, "only 5 years have a nonzero minimum; the fit needs 10", fixed = TRUE)
  expect_true(all(is.na(minima$statistics$value)))
})

# Gauged sites: the gage command's analysis through gage_analyse() (src/).

# The one column of `df` named `name` (names matched as the batch matches a
# header's), or NULL.
named_column <- function(df, name) {
  places <- which(folded_names(names(df)) == name)
  if (length(places) == 1L) df[[places]] else NULL
}

# A record as dates, flows and qualifier codes: from a data frame (its
# columns date and flow, else its one Date column and its one numeric
# column besides, and its qualifiers column if any), or from a Date vector
# and flows.
record_of <- function(x, flows, qualifiers) {
  if (is.data.frame(x)) {
    if (!is.null(flows)) stop("give a data frame, or dates and flows, not both", call. = FALSE)
    dates <- named_column(x, "date")
    if (is.null(dates)) {
      is_date <- vapply(x, inherits, logical(1), what = "Date")
      if (sum(is_date) == 1L) dates <- x[[which(is_date)]]
    }
    flows <- named_column(x, "flow")
    if (is.null(flows)) {
      is_number <- vapply(x, is.numeric, logical(1))
      if (sum(is_number) == 1L) flows <- x[[which(is_number)]]
    }
    if (is.null(dates) || is.null(flows))
      stop("the data frame needs a date column and a flow column (named date and flow, ",
           "or its only Date column and its only numeric one)", call. = FALSE)
    if (is.null(qualifiers)) qualifiers <- named_column(x, "qualifiers")
  } else if (is.null(flows)) {
    stop("give a data frame of the record, or dates and flows", call. = FALSE)
  } else {
    dates <- x
  }
  dates <- as.Date(dates)
  if (is.character(flows) || is.factor(flows))
    flows <- suppressWarnings(as.double(as.character(flows)))
  if (!is.numeric(flows) && !(is.logical(flows) && all(is.na(flows))))
    stop("flows must be numbers (NA for a missing day)", call. = FALSE)
  if (length(dates) != length(flows))
    stop(sprintf("dates and flows must be of one length, not %d and %d",
                 length(dates), length(flows)), call. = FALSE)
  codes <- if (is.null(qualifiers)) character() else as.character(qualifiers)
  if (length(codes) && length(codes) != length(flows))
    stop("qualifiers must be as long as the flows", call. = FALSE)
  list(days = as.integer(unclass(dates)), flows = as.double(flows), qualifiers = codes)
}

whole_number <- function(name, value, lowest, highest) {
  if (!is.numeric(value) || length(value) != 1L || is.na(value) || value != round(value) ||
      value < lowest || value > highest)
    stop(sprintf("%s must be a whole number from %d to %d", name, lowest, highest), call. = FALSE)
  as.integer(value)
}

# The options of an analysis, checked, as gage_analyse() takes them.
gage_options <- function(days, year_start, allow_missing, window, recurrence, min_years,
                         limits, extrapolate) {
  parts <- suppressWarnings(as.integer(strsplit(as.character(year_start), "-", fixed = TRUE)[[1]]))
  lengths <- c(31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31)
  if (length(year_start) != 1L || nchar(year_start) != 5L || length(parts) != 2L ||
      anyNA(parts) || parts[1] < 1 || parts[1] > 12 || parts[2] < 1 || parts[2] > lengths[parts[1]])
    stop(sprintf("year_start %s is not a day of every year (MM-DD, not 02-29)",
                 dQuote(year_start, FALSE)), call. = FALSE)
  if (!is.numeric(recurrence) || !length(recurrence) || any(!is.finite(recurrence)) ||
      any(recurrence <= 1))
    stop("every recurrence interval must be a number of years above 1", call. = FALSE)
  window <- match.arg(window, c("rolling", "within-year"))
  limits <- match.arg(limits, c("exact", "approximate"))
  list(days = whole_number("days", days, 1, 366), start_month = parts[1], start_day = parts[2],
       allow_missing = whole_number("allow_missing", allow_missing, 0, 365),
       within_year = window == "within-year", recurrence = as.double(recurrence),
       min_years = whole_number("min_years", min_years, 3, 100000), limits = limits,
       extrapolate = isTRUE(extrapolate))
}

# The basin's characteristics as gage_analyse() takes them, NA for none.
basin_of <- function(region, area, slope, precip, pct_region1, pct_region2, pct_region3) {
  given <- list(region, area, slope, precip, pct_region1, pct_region2, pct_region3)
  vapply(given, function(value) {
    if (is.null(value)) return(NA_real_)
    if (!is.numeric(value) || length(value) != 1L)
      stop("the basin's characteristics are single numbers", call. = FALSE)
    as.double(value)
  }, double(1))
}

as_date <- function(days) as.Date(days, origin = "1970-01-01")

# The years of an analysis as a data frame.
minima_table <- function(years, given) {
  table <- data.frame(year = years$year, minimum = years$minimum, stringsAsFactors = FALSE)
  if (given) {
    table$counted <- years$counted
    return(table)
  }
  table$end_date <- as_date(years$end_day)
  table$counted <- years$counted
  table$missing_days <- years$missing_days
  table$flagged <- years$flagged
  table$reason <- years$reason
  table$provisional <- years$provisional
  table$estimated <- years$estimated
  table$ice <- years$ice
  table$first_date <- as_date(years$first_day)
  table$last_date <- as_date(years$last_day)
  table
}

# What the R functions return of an analysis.
gage_result <- function(analysis, options, given = FALSE) {
  statistics <- data.frame(analysis$statistics, stringsAsFactors = FALSE)
  rownames(statistics) <- statistics$label
  fit <- analysis$fit
  structure(list(minima = minima_table(analysis$years, given), fitted = fit$fitted,
                 refusal = fit$refusal, years = fit$years, zero_years = fit$zero_years,
                 p0 = fit$p0, n = fit$n, mean = fit$mean, sd = fit$sd, skew = fit$skew,
                 statistics = statistics, note = analysis$note, warnings = analysis$warnings,
                 regression_status = analysis$regression_status,
                 regression_note = analysis$regression_note, days = options$days,
                 limits = options$limits),
            class = "q7est_gage")
}

analyse_record <- function(x, flows, options, qualifiers, exclude_qualifiers, basin) {
  record <- record_of(x, flows, qualifiers)
  exclude <- if (is.null(exclude_qualifiers)) "" else paste(exclude_qualifiers, collapse = ",")
  gage_analyse(record$days, record$flows, record$qualifiers, exclude, options, basin)
}

no_basin <- rep(NA_real_, 7)

#' The annual minima of a daily flow record
#'
#' The years of a daily record as \command{q7est gage} finds them: each
#' climatic year (named by the calendar year in which it ends) with its
#' n-day minimum and the date its period ends on.
#'
#' @param x A data frame of the record (columns \code{date} and \code{flow},
#'   or its only \code{Date} column and its only numeric one; a
#'   \code{qualifiers} column is read too), or a \code{Date} vector.
#' @param flows The daily flows, cubic feet per second, when \code{x} is a
#'   \code{Date} vector; \code{NA} is a day without a flow, and so is a date
#'   the record skips.
#' @param days n, the days of the mean.
#' @param year_start The first day of the climatic year, \code{"MM-DD"}.
#' @param allow_missing Days without a flow a year may have and still count.
#' @param window \code{"rolling"}, or \code{"within-year"} to keep every
#'   n-day window inside its year.
#' @param qualifiers Each day's qualifier codes (\code{"P"} provisional,
#'   \code{"e"} estimated, \code{"i"} ice-affected, \code{"A:e"} for
#'   several), or \code{NULL}.
#' @param exclude_qualifiers Qualifiers whose days are left out as days
#'   without a flow, e.g. \code{c("e", "P")}.
#' @return A data frame, one row a year: \code{year}, \code{minimum}
#'   (\code{NA} for a year left out), \code{end_date}, \code{counted},
#'   \code{missing_days}, \code{flagged} (counted despite days without a
#'   flow), \code{reason}, the days \code{provisional}, \code{estimated} and
#'   \code{ice}-affected, \code{first_date} and \code{last_date}.
#' @examples
#' dates <- seq(as.Date("2000-04-01"), as.Date("2003-03-31"), by = "day")
#' flows <- 20 + 10 * cos(2 * pi * as.numeric(dates) / 365.25)
#' annual_minima(dates, flows)
#' @export
annual_minima <- function(x, flows = NULL, days = 7, year_start = "04-01", allow_missing = 0,
                          window = "rolling", qualifiers = NULL, exclude_qualifiers = NULL) {
  options <- gage_options(days, year_start, allow_missing, window, c(2, 10), 3, "exact", FALSE)
  analysis <- analyse_record(x, flows, options, qualifiers, exclude_qualifiers, no_basin)
  minima_table(analysis$years, FALSE)
}

#' At-site low-flow statistics of a gauged site
#'
#' The log-Pearson type III fit of a daily record's annual minima and each
#' statistic Q(n,T) with its 90-percent confidence limits, as
#' \command{q7est gage} reports them. A record too short is not an error:
#' its result has \code{fitted} \code{FALSE} and the refusal.
#'
#' @inheritParams annual_minima
#' @param recurrence The recurrence intervals T, years, each above 1.
#' @param min_years Fewer years with a nonzero minimum refuse the fit.
#' @param limits \code{"exact"} (from the noncentral t) or
#'   \code{"approximate"} (its normal-theory approximation).
#' @return A list of class \code{q7est_gage}: \code{minima} (as
#'   \code{\link{annual_minima}}), \code{fitted}, \code{refusal},
#'   \code{years}, \code{zero_years}, \code{p0}, \code{n}, \code{mean},
#'   \code{sd}, \code{skew} (of the log10 of the nonzero minima),
#'   \code{statistics} (a data frame, one row a statistic, named by its label
#'   \code{"Q(7,10)"}: \code{recurrence}, \code{p}, \code{p_fitted},
#'   \code{zero}, \code{k}, \code{value}, \code{lower}, \code{upper},
#'   \code{variance}, and from \code{\link{weighted}} \code{regression},
#'   \code{regression_lo}, \code{regression_hi}, \code{weighted},
#'   \code{weighted_lo}, \code{weighted_hi}, \code{weighted_variance}),
#'   \code{note}, \code{warnings}, \code{regression_status},
#'   \code{regression_note}, \code{days} and \code{limits}.
#' @examples
#' set.seed(1)
#' dates <- seq(as.Date("1980-04-01"), as.Date("2000-03-31"), by = "day")
#' flows <- exp(rnorm(length(dates), 3, 0.4))
#' site <- at_site(data.frame(date = dates, flow = flows))
#' site$statistics[, c("value", "lower", "upper")]
#' @export
at_site <- function(x, flows = NULL, days = 7, year_start = "04-01", allow_missing = 0,
                    recurrence = c(2, 10), min_years = 10, window = "rolling", limits = "exact",
                    qualifiers = NULL, exclude_qualifiers = NULL) {
  options <- gage_options(days, year_start, allow_missing, window, recurrence, min_years,
                          limits, FALSE)
  gage_result(analyse_record(x, flows, options, qualifiers, exclude_qualifiers, no_basin), options)
}

#' At-site statistics from annual minima given as they are
#'
#' The fit of annual minima given as a table (a published one, zero years
#' included), as \command{q7est gage --minima} fits them.
#'
#' @param years The years, ascending.
#' @param minima Each year's minimum, 0 or above.
#' @inheritParams at_site
#' @inheritParams weighted
#' @return As \code{\link{at_site}}; with the basin's characteristics, the
#'   regression and weighted estimates as \code{\link{weighted}} gives them.
#' @examples
#' at_site_minima(1981:2000, c(3.1, 2.4, 5.0, 1.9, 2.8, 4.4, 3.3, 2.2, 0, 2.6,
#'                             3.9, 2.1, 1.7, 3.0, 2.5, 4.1, 2.9, 3.6, 1.4, 2.7))$statistics
#' @export
at_site_minima <- function(years, minima, days = 7, recurrence = c(2, 10), min_years = 10,
                           limits = "exact", region = NULL, area = NULL, slope = NULL,
                           precip = NULL, pct_region1 = NULL, pct_region2 = NULL,
                           pct_region3 = NULL, extrapolate = FALSE) {
  options <- gage_options(days, "04-01", 0, "rolling", recurrence, min_years, limits,
                          extrapolate)
  basin <- basin_of(region, area, slope, precip, pct_region1, pct_region2, pct_region3)
  analysis <- gage_analyse_minima(as.integer(years), as.double(minima), options, basin)
  gage_result(analysis, options, given = TRUE)
}

#' At-site statistics weighted with the regional estimate
#'
#' \code{\link{at_site}} and the regression estimate of the gauge's basin
#' (the batch's, with its status), and the two weighted by their variances,
#' as \command{q7est gage --region R --area A --slope S} reports them.
#'
#' @inheritParams at_site
#' @param region,area,slope,precip,pct_region1,pct_region2,pct_region3 The
#'   basin's characteristics, as for \code{\link{estimate}} (single numbers).
#' @param extrapolate As for \code{\link{estimate}}.
#' @return As \code{\link{at_site}}, with the regression and weighted
#'   columns of \code{statistics} filled.
#' @examples
#' set.seed(1)
#' dates <- seq(as.Date("1980-04-01"), as.Date("2000-03-31"), by = "day")
#' flows <- exp(rnorm(length(dates), 2, 0.4))
#' w <- weighted(dates, flows, region = 3, area = 100, slope = 10)
#' w$statistics[, c("value", "regression", "weighted", "weighted_lo", "weighted_hi")]
#' @export
weighted <- function(x, flows = NULL, region = NULL, area = NULL, slope = NULL, precip = NULL,
                     pct_region1 = NULL, pct_region2 = NULL, pct_region3 = NULL,
                     extrapolate = FALSE, days = 7, year_start = "04-01", allow_missing = 0,
                     recurrence = c(2, 10), min_years = 10, window = "rolling", limits = "exact",
                     qualifiers = NULL, exclude_qualifiers = NULL) {
  basin <- basin_of(region, area, slope, precip, pct_region1, pct_region2, pct_region3)
  if (all(is.na(basin)))
    stop("weighted() needs the basin's characteristics (region, area, slope, precip, or shares)",
         call. = FALSE)
  options <- gage_options(days, year_start, allow_missing, window, recurrence, min_years,
                          limits, extrapolate)
  gage_result(analyse_record(x, flows, options, qualifiers, exclude_qualifiers, basin), options)
}

#' @rdname at_site
#' @param ... Not used.
#' @export
print.q7est_gage <- function(x, ...) {
  cat(sprintf("%d years counted (%d zero)", x$years, x$zero_years))
  if (x$fitted) {
    cat(sprintf("; log10 mean %.4f, sd %.4f, skew %.4f\n", x$mean, x$sd, x$skew))
    shown <- x$statistics[, c("value", "lower", "upper", "regression", "weighted")]
    print(shown[, colSums(!is.na(shown)) > 0, drop = FALSE])
  } else {
    cat(sprintf("; not fitted: %s\n", x$refusal))
  }
  if (nzchar(x$note)) cat("Note:", x$note, "\n")
  invisible(x)
}

# Ungaged sites: the estimating core through estimate_sites() (src/).

result_columns <- c("q72", "q72_lo", "q72_hi", "q710", "q710_lo", "q710_hi",
                    "status", "note", "p_zero")
share_columns <- c("pct_region1", "pct_region2", "pct_region3")

# A numeric argument as doubles: numbers, or NA (a logical NA too).
numbers_of <- function(name, values) {
  if (is.null(values)) return(NULL)
  if (is.logical(values) && all(is.na(values))) return(as.double(values))
  if (is.factor(values) || !(is.numeric(values) || is.logical(values)))
    stop(sprintf("%s must be numbers (NA for none given), not %s", name, class(values)[1]),
         call. = FALSE)
  as.double(values)
}

# Regions are whole numbers or NA (a basin across regions).
check_regions <- function(region) {
  bad <- which(!is.na(region) & (!is.finite(region) | region != round(region)))
  if (length(bad))
    stop(sprintf("region must hold whole numbers (1, 2 or 3), but region[%d] is %s",
                 bad[1], format(region[bad[1]])), call. = FALSE)
}

# The arguments recycled to one length, by R's rules: the longest length,
# a zero-length argument making none.
recycled <- function(given) {
  given <- given[!vapply(given, is.null, logical(1))]
  lengths <- vapply(given, length, integer(1))
  count <- if (any(lengths == 0L)) 0L else max(lengths)
  if (count > 0L && any(count %% lengths != 0L))
    warning("longer argument not a multiple of length of shorter", call. = FALSE)
  lapply(given, rep_len, length.out = count)
}

#' Low-flow estimates of ungaged sites
#'
#' Estimates Q(7,2) and Q(7,10), the annual minimum 7-day mean flows of
#' 2-year and 10-year recurrence, and their 90-percent prediction intervals,
#' by the regional equations of the program's core: what \command{q7est batch}
#' writes for the same sites, bit for bit (each 32-bit result as the double
#' it widens to).
#'
#' The arguments are recycled by R's rules. Values are rounded to 32 bits, as
#' the batch rounds the decimals it reads.
#'
#' @param region The region, 1, 2 or 3; \code{NA} for a basin across regions
#'   (then give the shares).
#' @param area Drainage area, square miles.
#' @param slope Main channel slope, feet per mile (region 2: 99 for "not
#'   applicable").
#' @param precip Precipitation index, inches (not needed in region 3).
#' @param pct_region1,pct_region2,pct_region3 For a basin across regions, the
#'   percent of its drainage area in each region (\code{NA}: none given).
#' @param extrapolate Estimate values outside the applicable ranges (positive
#'   and finite) by the same equations, without prediction limits.
#' @return A data frame, one row a site: the inputs, then the batch's columns
#'   \code{q72}, \code{q72_lo}, \code{q72_hi}, \code{q710}, \code{q710_lo},
#'   \code{q710_hi} (cubic feet per second, \code{NA} where not estimated),
#'   \code{status} (character: \code{"ok"}, \code{"extrapolated"}, or why the
#'   site is refused), \code{note} (character: what a reader of the numbers
#'   must know, or \code{""}) and \code{p_zero} (region 1's probability of
#'   zero flow, else \code{NA}).
#' @examples
#' estimate(region = c(1, 2, 3), area = 100, slope = 10, precip = c(56, 60, NA))
#' # A basin across regions 1 and 3
#' estimate(NA, 100, 10, 56, pct_region1 = 60, pct_region2 = 0, pct_region3 = 40)
#' # A refused site: the status says why
#' estimate(3, 900, 10)$status
#' @export
estimate <- function(region, area, slope, precip = NA, pct_region1 = NULL,
                     pct_region2 = NULL, pct_region3 = NULL, extrapolate = FALSE) {
  if (!is.logical(extrapolate) || length(extrapolate) != 1L || is.na(extrapolate))
    stop("extrapolate must be TRUE or FALSE", call. = FALSE)
  given <- list(region = numbers_of("region", region), area = numbers_of("area", area),
                slope = numbers_of("slope", slope),
                precip = numbers_of("precip", if (is.null(precip)) NA else precip),
                pct_region1 = numbers_of("pct_region1", pct_region1),
                pct_region2 = numbers_of("pct_region2", pct_region2),
                pct_region3 = numbers_of("pct_region3", pct_region3))
  has_shares <- any(!vapply(given[share_columns], is.null, logical(1)))
  if (has_shares)
    for (share in share_columns) if (is.null(given[[share]])) given[[share]] <- NA_real_
  sites <- recycled(given)
  check_regions(sites$region)
  none <- rep_len(NA_real_, length(sites$region))
  results <- estimate_sites(sites$region, sites$area, sites$slope, sites$precip,
                            if (has_shares) sites$pct_region1 else none,
                            if (has_shares) sites$pct_region2 else none,
                            if (has_shares) sites$pct_region3 else none,
                            has_shares, extrapolate)
  data.frame(c(sites, results), stringsAsFactors = FALSE)
}

# The one column of `df` named `column` (names matched as the batch matches
# a header's), or NULL.
column_of <- function(df, role, column) {
  places <- which(folded_names(names(df)) == folded_names(column))
  if (length(places) > 1L)
    stop(sprintf("the frame has %d columns named %s (for %s); estimate_frame needs exactly one",
                 length(places), dQuote(column, FALSE), role), call. = FALSE)
  if (length(places) == 0L) return(NULL)
  df[[places]]
}

is_text <- function(values) is.character(values) || is.factor(values)

# A column as the texts of its fields: text as it is, a number in at most
# 15 significant digits (the decimal it was read from), "" for NA.
#   c(5.27, NA, 100) -> "5.27", "", "100"
field_texts <- function(values) {
  if (is.null(values)) return(character())
  if (is_text(values)) return(ifelse(is.na(values), "", as.character(values)))
  ifelse(is.na(values), "", trimws(formatC(as.double(values), digits = 15, format = "fg")))
}

# Sites of a frame whose columns hold text: each field read by the batch's
# own rules, so that a cell "12 sq mi" refuses its site as the batch does.
estimate_texts <- function(columns, shares, extrapolate) {
  texts <- lapply(c(columns, shares), field_texts)
  count <- length(texts$region)
  for (role in share_columns) if (!length(texts[[role]])) texts[[role]] <- rep_len("", count)
  has_precip <- !is.null(columns$precip)
  if (!has_precip) texts$precip <- rep_len("", count)
  results <- estimate_fields(texts$region, texts$area, texts$slope, texts$precip,
                             texts$pct_region1, texts$pct_region2, texts$pct_region3,
                             has_precip, extrapolate)
  data.frame(results, stringsAsFactors = FALSE)
}

#' Low-flow estimates of the sites of a data frame
#'
#' The data frame \code{df} with the batch's result columns added, as
#' \code{\link{estimate}} computes them.
#'
#' @param df A data frame, one row a site.
#' @param region,area,slope,precip The names of the columns holding the
#'   sites' characteristics, matched as the batch matches a header's names
#'   (ASCII case and the blanks around them ignored: \code{"Region"} is
#'   \code{region}); \code{precip = NULL} when no site needs one.
#' @param pct_region1,pct_region2,pct_region3 The names of the columns of the
#'   shares of a basin across regions: used when the frame has them (a name
#'   other than the default must be there; \code{NULL}: not used).
#' @param extrapolate As for \code{\link{estimate}}.
#' @return \code{df} with the columns \code{q72} to \code{p_zero} after its
#'   own, as described in \code{\link{estimate}}. A column that holds text
#'   (\code{"12 sq mi"}, from \code{read.csv} of a messy sheet) is read as the
#'   batch reads a field: its row is refused as the batch refuses it, the
#'   others estimated.
#' @examples
#' sites <- data.frame(site_id = c("KL-7", "01-MILL"), region = c(3, 1),
#'                     DA_SQMI = c(100, 100), slope = 10, precip = c(NA, 56))
#' estimate_frame(sites, area = "DA_SQMI")
#' @export
estimate_frame <- function(df, region = "region", area = "area", slope = "slope",
                           precip = "precip", pct_region1 = "pct_region1",
                           pct_region2 = "pct_region2", pct_region3 = "pct_region3",
                           extrapolate = FALSE) {
  if (!is.data.frame(df)) stop("estimate_frame takes a data frame", call. = FALSE)
  taken <- intersect(result_columns, names(df))
  if (length(taken))
    stop(sprintf("the frame already has the result column %s", dQuote(taken[1], FALSE)),
         call. = FALSE)
  wanted <- list(region = region, area = area, slope = slope)
  columns <- list()
  for (role in names(wanted)) {
    columns[[role]] <- column_of(df, role, wanted[[role]])
    if (is.null(columns[[role]]))
      stop(sprintf("the frame has no column %s for %s", dQuote(wanted[[role]], FALSE), role),
           call. = FALSE)
  }
  columns["precip"] <- list(if (is.null(precip)) NULL else column_of(df, "precip", precip))
  if (!is.null(precip) && is.null(columns$precip))
    stop(sprintf("the frame has no column %s for precip (precip = NULL when no site needs it)",
                 dQuote(precip, FALSE)), call. = FALSE)
  shares <- list(pct_region1 = pct_region1, pct_region2 = pct_region2, pct_region3 = pct_region3)
  for (role in share_columns) {
    column <- shares[[role]]
    shares[role] <- list(if (is.null(column)) NULL else column_of(df, role, column))
    if (is.null(shares[[role]]) && !is.null(column) && column != role)
      stop(sprintf("the frame has no column %s for %s", dQuote(column, FALSE), role), call. = FALSE)
  }
  if (any(vapply(c(columns, shares), is_text, logical(1)))) {
    results <- estimate_texts(columns, shares, extrapolate)
  } else {
    results <- estimate(columns$region, columns$area, columns$slope,
                        if (is.null(columns$precip)) NA_real_ else columns$precip,
                        shares$pct_region1, shares$pct_region2, shares$pct_region3,
                        extrapolate = extrapolate)
  }
  for (column in result_columns) df[[column]] <- results[[column]]
  df
}

#' The applicable ranges of each region's characteristics
#'
#' Each region's characteristics, in the order the program's dialogue asks
#' for them, with the batch column that holds each, its unit and its
#' applicable range (both ends included), as \command{q7est ranges} lists
#' them.
#'
#' @return A data frame with columns \code{region}, \code{characteristic},
#'   \code{unit}, \code{lowest}, \code{highest} (each the double the core's
#'   32-bit bound widens to) and \code{not_applicable} (the value that stands
#'   for "not applicable", else \code{NA}).
#' @examples
#' ranges()
#' subset(ranges(), region == 2)
#' @export
ranges <- function() data.frame(range_table(), stringsAsFactors = FALSE)

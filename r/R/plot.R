# The pictures of the estimates and of a gauged site's frequency curve, in
# base graphics.

estimated_statuses <- c("ok", "extrapolated")

# (column, label, point symbol, colour, offset of its row from the site's line)
plotted_statistics <- list(
  list(column = "q72", label = "Q(7,2)", pch = 19, hollow = 1, colour = "#1f77b4", offset = -0.14),
  list(column = "q710", label = "Q(7,10)", pch = 15, hollow = 0, colour = "#ff7f0e", offset = 0.14))

# The colour of each region's sites, and of a basin across regions.
region_colours <- c("region 1" = "#1f77b4", "region 2" = "#2ca02c", "region 3" = "#d62728",
                    "across regions" = "#9467bd")

# The ends of the log flow axis: every positive value inside, with room.
flow_limits <- function(values) {
  positive <- values[is.finite(values) & values > 0]
  if (!length(positive)) return(c(0.01, 1))
  c(10^floor(log10(min(positive)) - 0.3), 10^ceiling(log10(max(positive)) + 0.1))
}

cut_label <- function(text, length) {
  ifelse(nchar(text) > length, paste0(substr(text, 1, length - 1), "\u2026"), text)
}

# The rows in drawing order: the estimated sites (by `sort`, those without
# that value last), then the refused ones, each in the order given.
drawing_order <- function(results, sort, decreasing) {
  estimated <- which(results$status %in% estimated_statuses)
  if (!is.null(sort)) {
    key <- results[[sort]][estimated]
    key <- ifelse(is.finite(key), if (decreasing) -key else key, Inf)
    estimated <- estimated[order(key, method = "radix")]
  }
  c(estimated, which(!results$status %in% estimated_statuses))
}

#' Draw the estimates with their prediction intervals
#'
#' Draws each site's Q(7,2) and Q(7,10) with its 90-percent prediction
#' interval, in base graphics: one row a site, labelled by its id, a point for
#' each estimate with whiskers to its limits on a log flow axis. A zero flow
#' (region 1's zero-flow rule) is drawn as a triangle at the axis's left end
#' and labelled "0"; a lower limit of zero runs to that end. A value not
#' estimated (region 2's Q(7,10) for a slope of 99) is written "not
#' estimated" at the left end. An extrapolated site has no interval: its
#' points are hollow. Refused sites are listed with their status below the
#' flow axis.
#'
#' @param results A data frame from \code{\link{estimate}} or
#'   \code{\link{estimate_frame}}.
#' @param ids The site labels: default the \code{site_id} column, else 1, 2, ...
#' @param title The picture's title.
#' @param sort \code{"q72"} or \code{"q710"} draws the estimated sites by that
#'   flow, smallest first; \code{NULL} keeps the order given.
#' @param decreasing With \code{sort}, largest first.
#' @param color_by \code{"statistic"} (a colour each) or \code{"region"} (a
#'   colour each region, and one for basins across regions).
#' @param max_sites More sites than this are refused before anything is
#'   drawn (one readable picture); \code{first} draws the first ones.
#' @param first Draw the first \code{first} sites only.
#' @return \code{NULL}, invisibly; called to draw.
#' @examples
#' sites <- estimate(c(1, 1, 2, 3, 3, 4), c(100, 5.27, 10, 100, 900, 50), c(10, 3.7, 99, 10, 10, 10),
#'                   c(56, 52, 55, NA, NA, 60), extrapolate = TRUE)
#' plot_intervals(sites, ids = c("MILL", "LOW", "FLAT", "KELL", "BIG", "ODD"))
#' @export
plot_intervals <- function(results, ids = NULL, title = NULL, sort = NULL, decreasing = FALSE,
                           color_by = c("statistic", "region"), max_sites = 40, first = NULL) {
  color_by <- match.arg(color_by)
  if (!is.data.frame(results) || !all(c(result_columns[1:7]) %in% names(results)))
    stop("results must be a data frame from estimate() or estimate_frame()", call. = FALSE)
  if (!is.null(sort)) sort <- match.arg(sort, c("q72", "q710"))
  if (is.null(ids)) ids <- if ("site_id" %in% names(results)) results$site_id else seq_len(nrow(results))
  if (length(ids) != nrow(results))
    stop(sprintf("%d site ids for %d sites", length(ids), nrow(results)), call. = FALSE)
  if (!is.null(first)) {
    keep <- seq_len(min(first, nrow(results)))
    results <- results[keep, , drop = FALSE]
    ids <- ids[keep]
  }
  if (nrow(results) > max_sites)
    stop(sprintf("%d sites are more than one readable picture shows (max_sites = %d): first = %d draws the first %d",
                 nrow(results), max_sites, max_sites, max_sites), call. = FALSE)
  order <- drawing_order(results, sort, decreasing)
  results <- results[order, , drop = FALSE]
  labels <- cut_label(as.character(ids[order]), 30)
  estimated <- results$status %in% estimated_statuses
  shown <- results[estimated, , drop = FALSE]
  refused <- cut_label(paste0(labels[!estimated], ": ", results$status[!estimated]), 100)
  draw_intervals(shown, labels[estimated], refused, title, color_by)
  invisible(NULL)
}

region_groups <- function(shown, color_by) {
  if (color_by != "region") return(rep(NA_character_, nrow(shown)))
  if (!"region" %in% names(shown)) stop("color_by = \"region\" needs a region column", call. = FALSE)
  ifelse(is.na(shown$region), "across regions", paste("region", shown$region))
}

draw_intervals <- function(shown, labels, refused, title, color_by) {
  old <- graphics::par(mar = c(5 + 0.8 * length(refused), 8, 3, 11), xpd = FALSE)
  on.exit(graphics::par(old))
  values <- unlist(shown[result_columns[1:6]], use.names = FALSE)
  limits <- flow_limits(values)
  rows <- seq_len(nrow(shown))
  groups <- region_groups(shown, color_by)
  graphics::plot(NA, xlim = limits, ylim = c(max(nrow(shown), 1) + 0.5, 0.5), log = "x",
                 xlab = "flow, cubic feet per second (log scale)", ylab = "", xaxt = "n", yaxt = "n",
                 main = if (is.null(title)) "Low flows with 90 percent prediction intervals" else title)
  decades <- 10^(floor(log10(limits[1])):ceiling(log10(limits[2])))
  graphics::abline(v = decades, col = "grey85")
  graphics::axis(1, at = decades, labels = formatC(decades, format = "fg", digits = 1))
  graphics::axis(2, at = rows, labels = labels, las = 1, cex.axis = 0.8)
  graphics::mtext("site", side = 2, line = 6.5)
  extrapolated <- shown$status == "extrapolated"
  legend <- list(text = character(), pch = numeric(), col = character())
  for (s in plotted_statistics) {
    value <- shown[[s$column]]
    lower <- shown[[paste0(s$column, "_lo")]]
    upper <- shown[[paste0(s$column, "_hi")]]
    colour <- ifelse(is.na(groups), s$colour, region_colours[groups])
    y <- rows + s$offset
    whiskered <- !extrapolated & is.finite(value) & is.finite(lower) & is.finite(upper)
    left <- ifelse(lower > 0, lower, limits[1])
    if (any(whiskered)) graphics::segments(left[whiskered], y[whiskered], pmax(upper, left)[whiskered], y[whiskered],
                       col = colour[whiskered], lwd = 1.5)
    drawn <- is.finite(value) & value > 0
    zero <- is.finite(value) & value == 0
    symbol <- ifelse(extrapolated, s$hollow, s$pch)
    if (any(drawn)) graphics::points(value[drawn], y[drawn], pch = symbol[drawn], col = colour[drawn])
    if (any(zero)) {
      graphics::points(rep(limits[1], sum(zero)), y[zero], pch = 17, col = colour[zero], xpd = TRUE)
      graphics::text(rep(limits[1], sum(zero)), y[zero], "0", pos = 4, cex = 0.7, col = colour[zero])
    }
    missing <- !is.finite(value)
    if (any(missing))
      graphics::text(rep(limits[1], sum(missing)), y[missing], paste(s$label, "not estimated"),
                     pos = 4, cex = 0.7, font = 3, col = colour[missing])
    entries <- list(c(any(drawn & !extrapolated), "", s$pch),
                    c(any(drawn & extrapolated), " extrapolated, no interval", s$hollow),
                    c(any(zero), " zero flow, at the left end", 17))
    for (entry in entries) if (as.logical(entry[1])) {
      legend$text <- c(legend$text, paste0(s$label, entry[2]))
      legend$pch <- c(legend$pch, as.numeric(entry[3]))
      legend$col <- c(legend$col, if (color_by == "region") "black" else s$colour)
    }
  }
  for (group in intersect(names(region_colours), groups)) {
    legend$text <- c(legend$text, group)
    legend$pch <- c(legend$pch, 19)
    legend$col <- c(legend$col, region_colours[[group]])
  }
  if (length(legend$text))
    graphics::legend("topleft", inset = c(1.01, 0), legend = legend$text, pch = legend$pch,
                     col = legend$col, cex = 0.7, bty = "n", xpd = TRUE)
  if (length(refused))
    graphics::mtext(c("Not estimated:", refused), side = 1, line = 4 + 0.8 * seq(0, length(refused)),
                    adj = 0, at = 10^graphics::par("usr")[1], cex = 0.7, xpd = TRUE)
}

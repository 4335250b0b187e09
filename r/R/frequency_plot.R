# The frequency curve of a gauged site as hydrologists put it in a report.

# Nonexceedance probabilities with a tick, and the recurrence intervals of
# the axis above (T = 1/p).
tick_probabilities <- c(0.01, 0.02, 0.05, 0.1, 0.2, 0.3, 0.5, 0.7, 0.8, 0.9, 0.95, 0.98, 0.99)
tick_recurrences <- c(1.01, 1.05, 1.25, 2, 5, 10, 20, 50, 100)

#' Draw the frequency curve of a gauged site
#'
#' Draws, in base graphics, the annual minima at Weibull plotting positions
#' (i/(N+1)) on a normal-probability axis, flow on a log axis, the fitted
#' log-Pearson type III curve with its 90-percent confidence band, Q(n,2)
#' and Q(n,10) marked, and zero years drawn at the foot.
#'
#' @param x A result of \code{\link{at_site}} or \code{\link{weighted}}, or
#'   a record (a data frame, or a \code{Date} vector with \code{flows}),
#'   analysed by \code{at_site(x, flows, ...)}.
#' @param flows The flows, when \code{x} is a \code{Date} vector.
#' @param title The picture's title.
#' @param units The flows' unit, for the axis label.
#' @param ... Options of \code{\link{at_site}} for a record.
#' @return The analysis drawn, invisibly.
#' @examples
#' set.seed(1)
#' dates <- seq(as.Date("1980-04-01"), as.Date("2010-03-31"), by = "day")
#' flows <- exp(rnorm(length(dates), 2, 0.4))
#' plot_frequency(dates, flows, title = "A made-up gauge")
#' @export
plot_frequency <- function(x, flows = NULL, title = NULL, units = "cubic feet per second", ...) {
  result <- if (inherits(x, "q7est_gage")) x else at_site(x, flows, ...)
  if (!result$fitted) stop(sprintf("nothing to draw: %s", result$refusal), call. = FALSE)
  minima <- sort(result$minima$minimum[result$minima$counted])
  positions <- seq_along(minima) / (length(minima) + 1)
  nonzero <- minima > 0
  z_ends <- stats::qnorm(c(0.005, 0.995))
  p <- stats::pnorm(seq(z_ends[1], z_ends[2], length.out = 200))
  curve <- curve_factors(result$skew, p, result$p0, result$n, result$limits)
  flow_at <- function(k) 10^(result$mean + k * result$sd)
  fitted <- flow_at(curve$k)
  lower <- flow_at(curve$lower)
  upper <- flow_at(curve$upper)
  z_of <- function(q) curve_factors(result$skew, q, 1, result$n, result$limits)$z
  shown <- c(minima[nonzero], fitted[is.finite(fitted)], lower[is.finite(lower)])
  bottom <- min(shown[shown > 0]) / 1.6
  top <- max(shown) * 1.6
  old <- graphics::par(mar = c(5, 5, 5, 2))
  on.exit(graphics::par(old))
  graphics::plot(NA, xlim = range(curve$z), ylim = c(bottom, top), log = "y", xaxt = "n",
                 xlab = "Nonexceedance probability",
                 ylab = sprintf("%d-day low flow, %s", result$days, units), main = "")
  if (!is.null(title)) graphics::title(title, line = 3.5)
  ticks <- tick_probabilities[tick_probabilities >= p[1] & tick_probabilities <= p[length(p)]]
  graphics::axis(1, at = z_of(ticks), labels = format(ticks, drop0trailing = TRUE), cex.axis = 0.8)
  graphics::axis(3, at = z_of(1 / tick_recurrences), labels = tick_recurrences, cex.axis = 0.8)
  graphics::mtext("Recurrence interval, years", side = 3, line = 2)
  graphics::abline(v = z_of(ticks), h = grDevices::axisTicks(log10(c(bottom, top)), log = TRUE),
                   col = "grey90")
  band <- is.finite(lower) & is.finite(upper)
  graphics::polygon(c(curve$z[band], rev(curve$z[band])), c(lower[band], rev(upper[band])),
                    col = grDevices::adjustcolor("#1f77b4", 0.15), border = NA)
  graphics::lines(curve$z, fitted, col = "#1f77b4", lwd = 1.5)
  graphics::points(z_of(positions[nonzero]), minima[nonzero], pch = 19, col = "#1f77b4", cex = 0.8)
  legend <- list(text = c(sprintf("annual %d-day minima (%d)", result$days, sum(nonzero)),
                          "90 percent confidence band", "log-Pearson type III fit"),
                 pch = c(19, 15, NA), lty = c(NA, NA, 1),
                 col = c("#1f77b4", grDevices::adjustcolor("#1f77b4", 0.3), "#1f77b4"))
  if (any(!nonzero)) {
    graphics::points(z_of(positions[!nonzero]), rep(bottom * 1.15, sum(!nonzero)), pch = 25,
                     col = "#d62728", bg = "#d62728")
    legend$text <- c(legend$text, sprintf("zero years (%d), drawn at the foot", sum(!nonzero)))
    legend$pch <- c(legend$pch, 25)
    legend$lty <- c(legend$lty, NA)
    legend$col <- c(legend$col, "#d62728")
  }
  marks <- c("#2ca02c", "#ff7f0e")
  names(marks) <- sprintf(c("Q(%d,2)", "Q(%d,10)"), result$days)
  for (label in intersect(names(marks), rownames(result$statistics))) {
    s <- result$statistics[label, ]
    at <- z_of(s$p)
    if (s$zero || !(s$value > 0)) {
      graphics::text(at, bottom * 1.15, sprintf("%s = 0", label), pos = 4, col = marks[[label]],
                     cex = 0.8)
      next
    }
    graphics::segments(at, bottom, at, s$value, col = marks[[label]], lty = 3)
    graphics::points(at, s$value, pch = 18, cex = 1.6, col = marks[[label]])
    legend$text <- c(legend$text, sprintf("%s = %s (%s to %s)", label, signif(s$value, 3),
                                          signif(s$lower, 3), signif(s$upper, 3)))
    legend$pch <- c(legend$pch, 18)
    legend$lty <- c(legend$lty, NA)
    legend$col <- c(legend$col, marks[[label]])
  }
  graphics::legend("topleft", legend = legend$text, pch = legend$pch, lty = legend$lty,
                   col = legend$col, cex = 0.7, bg = "white")
  invisible(result)
}

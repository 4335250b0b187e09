# Runs the documented example of estimate_frame under Rscript and checks
# that what it prints and returns is what q7est batch gives for the same
# sites: the example stays runnable and true.
#   Q7EST_PROGRAM=build/q7est Rscript r/tools/example_test.R
library(q7est)
program <- Sys.getenv("Q7EST_PROGRAM")
if (!nzchar(program)) stop("Q7EST_PROGRAM must name the q7est program")
printed <- capture.output(shown <- example("estimate_frame", package = "q7est", echo = FALSE,
                                           give.lines = FALSE)$value)
stopifnot(is.data.frame(shown), exists("sites"), length(printed) == 0)
input <- tempfile(fileext = ".csv")
write.csv(sites, input, row.names = FALSE, na = "", quote = FALSE)
batch <- read.csv(text = system2(program, c("batch", "--column", "area=DA_SQMI", input),
                                 stdout = TRUE),
                  colClasses = c(status = "character", note = "character"), na.strings = "")
as_float <- function(x) {
  widened <- readBin(writeBin(as.double(x), raw(), size = 4), "double", n = length(x), size = 4)
  ifelse(is.na(x), NA_real_, widened)
}
for (column in c("q72", "q72_lo", "q72_hi", "q710", "q710_lo", "q710_hi")) {
  if (!identical(shown[[column]], as_float(batch[[column]])))
    stop(sprintf("the example's %s is not the batch's: %s against %s", column,
                 paste(shown[[column]], collapse = " "), paste(batch[[column]], collapse = " ")))
}
stopifnot(identical(shown$status, batch$status), identical(names(shown), names(batch)))
cat("the example of estimate_frame gives the batch's", nrow(shown), "sites\n")

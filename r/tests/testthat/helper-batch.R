# Running the program's own batch on a table of sites, for comparison.

# The q7est program named by Q7EST_PROGRAM, or "" when there is none.
batch_program <- function() {
  program <- Sys.getenv("Q7EST_PROGRAM")
  if (nzchar(program) && file.exists(program)) program else ""
}

# A double rounded to 32 bits and widened again: what a float the batch
# wrote in its shortest text holds.
# NA stays NA.
as_float <- function(x) {
  widened <- readBin(writeBin(as.double(x), raw(), size = 4), "double", n = length(x), size = 4)
  ifelse(is.na(x), NA_real_, widened)
}

# The batch's output for the sites of `sites` (a data frame of numbers, NA
# for an empty field), read back: numbers, status and note as text.
batch_of <- function(sites, options = character()) {
  input <- tempfile(fileext = ".csv")
  on.exit(unlink(input))
  cells <- lapply(sites, function(x) ifelse(is.na(x), "", as.character(x)))
  lines <- c(paste(names(sites), collapse = ","), do.call(paste, c(cells, sep = ",")))
  writeLines(lines, input)
  output <- system2(batch_program(), c("batch", options, input), stdout = TRUE)
  read.csv(text = output, colClasses = c(status = "character", note = "character"),
           na.strings = "")
}

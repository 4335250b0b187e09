library(testthat)
library(q7est)
test_check("q7est")

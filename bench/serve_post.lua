-- wrk script: every request POSTs the file named by Q7EST_BATCH_FILE to the
-- batch endpoint, as a CSV body.
local file = assert(io.open(os.getenv("Q7EST_BATCH_FILE"), "rb"))
wrk.method = "POST"
wrk.body = file:read("*a")
file:close()
wrk.headers["Content-Type"] = "text/csv"

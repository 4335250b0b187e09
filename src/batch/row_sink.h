#pragma once
#include "batch/batch_run.h"
#include "batch/row_step.h"
#include "io/streams.h"

// Where the rows of a batch go once read, in input order: written at once
// on the reading thread, or gathered in blocks that other threads estimate
// (parallel_run.h). The reading is the same for both (batch_run.cc).
// What must happen before each read of the input, which may wait for input
// that is slow to come.
class read_gate {
 public:
  virtual ~read_gate() = default;
  // Before each read of `input`: what must be out before that read is
  // handed on. False once a write has failed or the run must end: then
  // nothing more is read.
  virtual bool before_read(input_device& input) = 0;
};

class row_sink : public read_gate {
 public:

  // One row: a record after the header whose fields are not all empty, or
  // that its reader refused. Its views need to last only for the call.
  virtual void take(const row_input& row) = 0;

  // Whether a write has failed, so that reading can stop.
  virtual bool failed() const = 0;

  // Every row taken is written and the output handed on; the rows with
  // results and the refused ones are added to `outcome`. False when a write
  // failed.
  virtual bool finish(batch_outcome& outcome) = 0;
};

/*
 * Closes a command's output, or gives it up for a stop signal, with those signals held back
 * between the check and the closing step.
 */
#include "cli/results_sink.h"

#include <cerrno>
#include <unistd.h>

#include "cli/process_setup.h"

bool results_sink::identity(struct stat& status) const {
  return to_file() ? file_.existing(status) : ::fstat(1, &status) == 0;
}

int results_sink::finish() {
  if (to_file()) return file_.keep();
  // Closed anyway when interrupted (EINTR): the close itself was done.
  return ::close(1) != 0 && errno != EINTR ? errno : 0;
}

void end_if_stopped(results_sink& sink) {
  const int number = *stop_signal();
  if (number == 0) return;
  sink.discard();
  end_by_signal(number);
}

int finish_unless_stopped(results_sink& sink) {
  hold_stop_signals(true);
  end_if_stopped(sink);
  const int error = sink.finish();
  hold_stop_signals(false);
  // A signal held back meanwhile arrives once they are let in, so the check is made again.
  end_if_stopped(sink);
  return error;
}

#include "cli/serve_options.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <vector>

namespace {

server_settings read_words(std::vector<const char*> words) {
  server_settings settings;
  const options_read read = read_serve_words(words, settings);
  EXPECT_TRUE(read.fault.empty()) << read.fault;
  return settings;
}

TEST(ServeOptions, TheDefaultThreadsAreTheCoresTheProcessMayRunOn) {
  // One core, then two, as taskset or a container's CPU set leaves them;
  // the batches as many (two at least), each estimating on them all.
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  cpu_set_t fewer;
  CPU_ZERO(&fewer);
  unsigned allowed = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && allowed < 2; ++cpu) {
    if (!CPU_ISSET(cpu, &saved)) continue;
    CPU_SET(cpu, &fewer);
    ++allowed;
    ASSERT_EQ(sched_setaffinity(0, sizeof fewer, &fewer), 0);
    const server_settings settings = read_words({});
    EXPECT_EQ(settings.threads, allowed);
    EXPECT_EQ(settings.batch_threads, std::max(2u, allowed));
    // --threads says otherwise.
    EXPECT_EQ(read_words({"--threads", "5"}).threads, 5u);
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(read_words({}).threads, static_cast<unsigned>(std::min(CPU_COUNT(&saved), 64)));
}

}  // namespace

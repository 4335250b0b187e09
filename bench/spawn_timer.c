/* Times whole runs of a program against a reference program, run after run in
 * turn, so that both see the same machine load. Used by whole_program.sh.
 *
 *   spawn_timer file RUNS IN OUT  PROGRAM ARGS... --vs REFERENCE ARGS...
 *       standard input from the file IN, standard output to the file OUT
 *       (truncated each run, and every file written back before it starts);
 *       times start to exit.
 *   spawn_timer prompt RUNS TEXT  PROGRAM ARGS... --vs REFERENCE ARGS...
 *       standard input and output are pipes; times start until TEXT has been
 *       written (or, for a program that never writes it, until it ends its
 *       output); then "q\n" is typed and the run is waited for.
 *   spawn_timer quit RUNS  PROGRAM ARGS... --vs REFERENCE ARGS...
 *       standard input is a pipe already holding "q\n" and then closed, as
 *       with `echo q | PROGRAM`; standard output is /dev/null; times start
 *       to exit.
 *
 * One line per program (user and system CPU time are means per run):
 *   program: runs=R median_us=M min_us=M mean_us=M user_us=U system_us=S max_rss_kib=K status=X
 * then "ratio_median=X" and "ratio_min=X" (program over reference; on a
 * shared machine the fastest runs are the least disturbed). Peak resident
 * memory is the child's ru_maxrss in one more run of each, started by fork
 * (see use_fork). */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

enum mode { mode_file, mode_prompt, mode_quit };

struct program {
  const char* name;
  char** argv;
  double* us;
  long max_rss;
  int last_status;
  double user_us;  /* summed over the measured runs */
  double system_us;
};

static double now_us(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

static void die(const char* what) {
  perror(what);
  exit(2);
}

/* Peak resident memory is taken from one more run, started by fork: a child
 * started by posix_spawn begins in this process's memory (vfork), and the
 * kernel counts that memory's peak as the child's; a forked child starts
 * with a fresh count. */
static int use_fork = 0;

static pid_t spawn(char** argv, int in_fd, int out_fd) {
  if (use_fork) {
    const pid_t pid = fork();
    if (pid < 0) die("fork");
    if (pid == 0) {
      if (dup2(in_fd, 0) < 0 || dup2(out_fd, 1) < 0) _exit(127);
      execve(argv[0], argv, environ);
      _exit(127);
    }
    return pid;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  pid_t pid;
  const int failed = posix_spawn(&pid, argv[0], &actions, NULL, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    errno = failed;
    die(argv[0]);
  }
  return pid;
}

static void reap(pid_t pid, struct program* p) {
  int status;
  struct rusage usage;
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) die("wait4");
  }
  if (use_fork && usage.ru_maxrss > p->max_rss) p->max_rss = usage.ru_maxrss;
  p->user_us += (double)usage.ru_utime.tv_sec * 1e6 + (double)usage.ru_utime.tv_usec;
  p->system_us += (double)usage.ru_stime.tv_sec * 1e6 + (double)usage.ru_stime.tv_usec;
  p->last_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

/* Reads the pipe until `text` has come (nonzero) or the output ends (zero). */
static int wait_for_text(int fd, const char* text) {
  static char seen[1 << 16];
  size_t used = 0;
  const size_t want = strlen(text);
  for (;;) {
    if (used == sizeof seen) {
      /* keep the tail that could hold the start of the text */
      memmove(seen, seen + used - want, want);
      used = want;
    }
    const ssize_t got = read(fd, seen + used, sizeof seen - used);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return 0;
    const size_t from = used >= want ? used - want : 0;
    used += (size_t)got;
    if (memmem(seen + from, used - from, text, want) != NULL) return 1;
  }
}

static void drain(int fd) {
  char sink[1 << 12];
  while (read(fd, sink, sizeof sink) > 0) {
  }
}

static double run_once(enum mode mode, struct program* p, const char* in, const char* out, const char* text) {
  double start = 0, end = 0;
  if (mode == mode_file) {
    const int in_fd = open(in, O_RDONLY);
    const int out_fd = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in_fd < 0 || out_fd < 0) die("open");
    /* The last run's output written back first, so that no run pays for the
     * writeback of the one before it. */
    sync();
    start = now_us();
    const pid_t pid = spawn(p->argv, in_fd, out_fd);
    reap(pid, p);
    end = now_us();
    close(in_fd);
    close(out_fd);
  } else if (mode == mode_quit) {
    int in_pipe[2];
    if (pipe(in_pipe) != 0) die("pipe");
    if (write(in_pipe[1], "q\n", 2) != 2) die("write");
    close(in_pipe[1]);
    const int out_fd = open("/dev/null", O_WRONLY);
    if (out_fd < 0) die("/dev/null");
    start = now_us();
    const pid_t pid = spawn(p->argv, in_pipe[0], out_fd);
    reap(pid, p);
    end = now_us();
    close(in_pipe[0]);
    close(out_fd);
  } else {
    int in_pipe[2], out_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0) die("pipe");
    start = now_us();
    const pid_t pid = spawn(p->argv, in_pipe[0], out_pipe[1]);
    close(out_pipe[1]);
    close(in_pipe[0]);
    wait_for_text(out_pipe[0], text);
    end = now_us();
    if (write(in_pipe[1], "q\n", 2) != 2 && errno != EPIPE) die("write");
    close(in_pipe[1]);
    drain(out_pipe[0]);
    close(out_pipe[0]);
    reap(pid, p);
  }
  return end - start;
}

static int by_value(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

static double report(const struct program* p, int runs, double* min) {
  double* sorted = malloc(sizeof(double) * (size_t)runs);
  memcpy(sorted, p->us, sizeof(double) * (size_t)runs);
  qsort(sorted, (size_t)runs, sizeof(double), by_value);
  double sum = 0;
  for (int i = 0; i < runs; ++i) sum += sorted[i];
  const double median = runs % 2 ? sorted[runs / 2] : (sorted[runs / 2 - 1] + sorted[runs / 2]) / 2;
  printf("%s: runs=%d median_us=%.1f min_us=%.1f mean_us=%.1f user_us=%.1f system_us=%.1f max_rss_kib=%ld status=%d\n",
         p->name, runs, median, sorted[0], sum / runs, p->user_us / runs, p->system_us / runs, p->max_rss,
         p->last_status);
  *min = sorted[0];
  free(sorted);
  return median;
}

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  if (argc < 4) {
    fprintf(stderr, "usage: spawn_timer file|prompt|quit RUNS ... PROGRAM ARGS... --vs REFERENCE ARGS...\n");
    return 2;
  }
  enum mode mode;
  int at = 3;
  const char *in = NULL, *out = NULL, *text = NULL;
  if (strcmp(argv[1], "file") == 0) {
    mode = mode_file;
    in = argv[at++];
    out = argv[at++];
  } else if (strcmp(argv[1], "prompt") == 0) {
    mode = mode_prompt;
    text = argv[at++];
  } else if (strcmp(argv[1], "quit") == 0) {
    mode = mode_quit;
  } else {
    fprintf(stderr, "spawn_timer: unknown mode %s\n", argv[1]);
    return 2;
  }
  const int runs = atoi(argv[2]);
  int vs = at;
  while (vs < argc && strcmp(argv[vs], "--vs") != 0) ++vs;
  if (runs < 1 || vs == at || vs + 1 >= argc) {
    fprintf(stderr, "spawn_timer: need RUNS >= 1, a program and --vs a reference\n");
    return 2;
  }
  argv[vs] = NULL;

  struct program programs[2] = {
      {"program", argv + at, calloc((size_t)runs, sizeof(double)), 0, 0, 0, 0},
      {"reference", argv + vs + 1, calloc((size_t)runs, sizeof(double)), 0, 0, 0, 0},
  };
  /* One unmeasured run of each fills the page cache and the dynamic loader's caches. */
  for (int k = 0; k < 2; ++k) {
    run_once(mode, &programs[k], in, out, text);
    programs[k].user_us = programs[k].system_us = 0;
  }
  for (int i = 0; i < runs; ++i) {
    for (int k = 0; k < 2; ++k) programs[k].us[i] = run_once(mode, &programs[k], in, out, text);
  }

  use_fork = 1;
  for (int k = 0; k < 2; ++k) {
    const double user = programs[k].user_us, system = programs[k].system_us;
    run_once(mode, &programs[k], in, out, text);
    programs[k].user_us = user;
    programs[k].system_us = system;
  }

  double a_min, b_min;
  const double a = report(&programs[0], runs, &a_min);
  const double b = report(&programs[1], runs, &b_min);
  printf("ratio_median=%.2f\n", a / b);
  printf("ratio_min=%.2f\n", a_min / b_min);
  return 0;
}

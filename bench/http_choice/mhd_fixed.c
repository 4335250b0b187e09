/* A fixed-string server over libmicrohttpd (Debian's libmicrohttpd-dev), for
   the choice of the HTTP layer (choose.sh): its epoll thread pool of 8
   threads, a connection timeout of 10 seconds, at most 10000 connections. */
#include <microhttpd.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

/* One fixed JSON string answers every request with status 200, whatever its path or method: main
   starts the daemon and then only waits for a signal, while the daemon's own threads call answer. */
static const char body[] =
    "{\"fixed\":\"a string of about the length of one estimate's answer, which is two hundred bytes or so; "
    "padding, padding, padding, padding, padding, padding, padding, padding\"}\n";

static enum MHD_Result answer(void* cls, struct MHD_Connection* connection, const char* url, const char* method,
                              const char* version, const char* upload_data, size_t* upload_data_size, void** state) {
  (void)cls; (void)url; (void)method; (void)version; (void)upload_data; (void)upload_data_size; (void)state;
  /* MHD_RESPMEM_PERSISTENT makes the library use body in place, neither copying nor freeing it, so
     the array must outlive every response; static storage ensures that. */
  struct MHD_Response* response = MHD_create_response_from_buffer(strlen(body), (void*)body, MHD_RESPMEM_PERSISTENT);
  MHD_add_response_header(response, "Content-Type", "application/json");
  enum MHD_Result result = MHD_queue_response(connection, MHD_HTTP_OK, response);
  /* A queued response holds its own reference, so this gives up only ours; without it each request
     would leak one response. */
  MHD_destroy_response(response);
  return result;
}

int main(void) {
  struct MHD_Daemon* daemon = MHD_start_daemon(
      MHD_USE_EPOLL_INTERNAL_THREAD, 0, NULL, NULL, answer, NULL, MHD_OPTION_THREAD_POOL_SIZE, 8u,
      MHD_OPTION_CONNECTION_TIMEOUT, 10u, MHD_OPTION_CONNECTION_LIMIT, 10000u, MHD_OPTION_END);
  if (daemon == NULL) return 1;
  /* The daemon was started on port 0, so the system picked a free port, and it has to be asked for
     here. */
  const union MHD_DaemonInfo* info = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT);
  fprintf(stderr, "http://127.0.0.1:%u/\n", (unsigned)info->port);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigprocmask(SIG_BLOCK, &set, NULL);
  int signal_number = 0;
  sigwait(&set, &signal_number);
  MHD_stop_daemon(daemon);
  return 0;
}

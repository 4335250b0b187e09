"""Hostile and unlucky clients of `q7est serve`: a client that sends a byte
a second, or a batch's body that stops coming, an oversized body, a client
gone in the middle of a streamed answer, a client that reads nothing of a
large batch's answer until it has sent the whole body, a thousand idle
connections while another client is served, and SIGTERM with a request in
flight.

    serve_faults_test.py Q7EST_BINARY SOURCE_DIR
"""
import json
import resource
import socket
import threading
import time
import urllib.error
import urllib.request

from serve_support import Server, check, main, read_http_response, run_batch, sites_csv

VERSION_REQUEST = b"GET /api/v1/version HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"


def many_rows(count):
    return sites_csv([["S%d" % i, str(1 + i % 3), str(10 + i % 300), str(4 + i % 17), str(53 + i % 7)]
                      for i in range(count)])


def closed_by_server(s, limit):
    """Whether the server closes the connection within `limit` seconds."""
    s.settimeout(limit)
    try:
        while True:
            data = s.recv(4096)
            if not data:
                return True
    except socket.timeout:
        return False
    except ConnectionResetError:
        return True


def test_slow_client_dropped(binary, source):
    with Server(binary, "--read-timeout", "2") as server:
        s = server.socket()
        sent = 0
        started = time.monotonic()
        request = VERSION_REQUEST
        # A byte every half second: the request would take 25 s to arrive.
        while sent < len(request):
            try:
                s.sendall(request[sent:sent + 1])
            except (BrokenPipeError, ConnectionResetError):
                break
            sent += 1
            s.settimeout(0.5)
            try:
                if s.recv(4096) == b"":
                    break
            except socket.timeout:
                pass
        # Dropped before the request was whole (which would take 25 s).
        check(sent < len(request), "the whole request arrived, byte by byte, after %.1f s" % (time.monotonic() - started))
        s.close()
        # A connection that never sends a byte is dropped too; an idle
        # keep-alive connection after its answer as well.
        idle = server.socket()
        check(closed_by_server(idle, 10), "an idle connection stayed open")
        kept = server.socket()
        kept.sendall(VERSION_REQUEST)
        check(read_http_response(kept)[0] == 200, "version")
        check(closed_by_server(kept, 10), "a kept-alive connection stayed open")


def test_batch_body_that_stops_coming_dropped(binary, source):
    """A batch's body is read ahead of the batch, but each piece must still
    come within the read timeout."""
    with Server(binary, "--read-timeout", "2") as server:
        s = server.socket()
        s.sendall(b"POST /api/v1/batch HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/csv\r\n"
                  b"Content-Length: 1000000\r\n\r\nsite_id,region,area,slope,precip\nA,3,100,10,\n")
        started = time.monotonic()
        check(closed_by_server(s, 10), "a batch whose body stopped coming stayed open")
        waited = time.monotonic() - started
        check(1.5 < waited < 6, "dropped after %.1f s, with a read timeout of 2 s" % waited)
        s.close()


def large_body(megabytes):
    """Sites, some of them refused, to about `megabytes` MB."""
    rows = []
    size = 0
    i = 0
    while size < megabytes * 1000000:
        row = b"S%d,%d,%d,%d.%d,%s\n" % (i, 1 + i % 3, 10 + i % 300, 4 + i % 17, i % 10,
                                         b"" if i % 3 == 2 else b"%d" % (53 + i % 7))
        if i % 1000 == 999:
            row = b"R%d,4,100,10,\n" % i
        rows.append(row)
        size += len(row)
        i += 1
    return b"site_id,region,area,slope,precip\n" + b"".join(rows)


def test_large_batch_whatever_the_client_reads(binary, source):
    """40 MB posted by a client that reads nothing until it has sent all (as
    urllib, requests and most simple clients do), and by one that reads as
    it sends (as curl does): each gets the whole answer, the bytes
    `q7est batch` writes; and a refusal of such a body reaches the first
    kind of client as well."""
    data = large_body(40)
    want = run_batch(binary, data)
    check(len(want) > 4 * len(data), "a short answer: %d bytes" % len(want))
    with Server(binary, "--threads", "2") as server:
        request = urllib.request.Request(server.url + "api/v1/batch", data=data, headers={"Content-Type": "text/csv"})
        with urllib.request.urlopen(request, timeout=60) as response:
            body = response.read()
            check(response.status == 200, response.status)
        check(body == want, "reading after sending: %d bytes, %d wanted" % (len(body), len(want)))

        s = server.socket(timeout=60)
        sending = threading.Thread(target=s.sendall, args=(
            b"POST /api/v1/batch HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/csv\r\n"
            b"Content-Length: %d\r\n\r\n" % len(data) + data,))
        sending.start()
        answer = read_http_response(s)
        sending.join()
        s.close()
        check(answer is not None and answer[0] == 200, answer and answer[:2])
        check(answer[2] == want, "reading while sending: %d bytes, %d wanted" % (len(answer[2]), len(want)))

        # A refusal on the first line reaches a client that reads after sending too.
        bad = b"site" + data[len(b"site_id"):]
        request = urllib.request.Request(server.url + "api/v1/batch", data=bad, headers={"Content-Type": "text/csv"})
        try:
            urllib.request.urlopen(request, timeout=60)
            check(False, "a file without site_id was answered")
        except urllib.error.HTTPError as refusal:
            check(refusal.code == 400, refusal.code)
            check(refusal.read() == b'{"error":"line 1: the header lacks the column site_id; it has the columns '
                                    b'\\"site\\", \\"region\\", \\"area\\", \\"slope\\", \\"precip\\""}\n',
                  "the refusal")


def test_oversized_bodies(binary, source):
    with Server(binary, "--max-body", "1000") as server:
        # Announced: refused before the body is sent.
        s = server.socket()
        s.sendall(b"POST /api/v1/estimate HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                  b"Content-Length: 5000\r\n\r\n")
        answer = read_http_response(s)
        check(answer[0] == 413 and b"longer than 1000 bytes" in answer[2], answer)
        s.close()
        # Chunked, to the whole estimate body and to the batch.
        for target in (b"/api/v1/estimate", b"/api/v1/batch"):
            s = server.socket()
            s.sendall(b"POST " + target + b" HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " +
                      (b"application/json" if b"estimate" in target else b"text/csv") +
                      b"\r\nTransfer-Encoding: chunked\r\n\r\n")
            try:
                for _ in range(10):
                    s.sendall(b"100\r\n" + b" " * 256 + b"\r\n")
            except (BrokenPipeError, ConnectionResetError):
                pass
            answer = read_http_response(s)
            check(answer is not None and answer[0] == 413, (target, answer))
            s.close()
        # A body at the limit is fine.
        body = b'{"region":3,"area":100,"slope":10}' + b" " * (1000 - 35)
        status, _, data = server.request("POST", "/api/v1/estimate", body, {"Content-Type": "application/json"})
        check(status == 200 and b'"status":"ok"' in data, (status, data))


def test_disconnect_mid_stream(binary, source):
    data = many_rows(200000)
    # More clients going away than batches may run at once: were a batch
    # left running after its client went, the last ones would be refused.
    with Server(binary, "--threads", "2") as server:
        for _ in range(6):
            # A batch that ended only just now may still count for a moment: 503, try again.
            for attempt in range(100):
                s = server.socket()
                s.sendall(b"POST /api/v1/batch HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/csv\r\n"
                          b"Content-Length: %d\r\n\r\n" % len(data))
                try:
                    s.sendall(data[:len(data) // 2])
                    s.settimeout(20)
                    first = s.recv(1000)
                except (BrokenPipeError, ConnectionResetError):
                    first = b"HTTP/1.1 503"
                if not first.startswith(b"HTTP/1.1 503"):
                    break
                check(b"Retry-After: 1\r\n" in first or first == b"HTTP/1.1 503", first)
                s.close()
                time.sleep(0.05)
            check(first.startswith(b"HTTP/1.1 200"), "no answer began: %r" % first[:200])
            s.close()
        want = run_batch(binary, data[:200000])
        for attempt in range(100):
            status, _, body = server.request("POST", "/api/v1/batch", data[:200000], {"Content-Type": "text/csv"})
            if status != 503:
                break
            time.sleep(0.05)
        check(status == 200 and body == want, "a batch after the disconnections: %d" % status)
        # A client that stops reading the answer while sending.
        s = server.socket()
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        s.sendall(b"POST /api/v1/batch HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/csv\r\n"
                  b"Content-Length: %d\r\n\r\n" % len(data))
        s.settimeout(1)
        try:
            s.sendall(data)
        except (socket.timeout, BrokenPipeError, ConnectionResetError):
            pass
        s.close()
        status, _, _ = server.request("GET", "/api/v1/version")
        check(status == 200, status)


def test_idle_connections_do_not_stop_others(binary, source):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 4096), hard))
    with Server(binary, "--threads", "2", "--read-timeout", "30") as server:
        idle = []
        for i in range(1000):
            s = server.socket()
            # Some send nothing, some half a request, some a whole one and stay open.
            if i % 3 == 1:
                s.sendall(b"GET /api/v1/version HTTP/1.1\r\nHost: 12")
            elif i % 3 == 2:
                s.sendall(VERSION_REQUEST)
            idle.append(s)
        # Each is answered (a client waiting for a worker would time out).
        for _ in range(20):
            status, _, body = server.request("GET", "/api/v1/estimate?region=3&area=100&slope=10", timeout=10)
            check(status == 200 and b'"q72":9.185227' in body, (status, body))
        # The ones that sent a whole request got their answer too.
        check(read_http_response(idle[2])[0] == 200, "an answer on an idle connection")
        for s in idle:
            s.close()


def test_sigterm_with_request_in_flight(binary, source):
    data = many_rows(5000)
    want = run_batch(binary, data)
    server = Server(binary)
    s = server.socket()
    s.sendall(b"POST /api/v1/batch HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/csv\r\n"
              b"Content-Length: %d\r\n\r\n" % len(data))
    s.sendall(data[:len(data) // 2])
    # An idle connection too, which the stop closes.
    idle = server.socket()
    time.sleep(0.3)
    server.process.send_signal(15)
    time.sleep(0.3)
    check(server.process.poll() is None, "the server stopped with a request in flight")
    s.sendall(data[len(data) // 2:])
    answer = read_http_response(s)
    check(answer is not None and answer[0] == 200 and answer[2] == want, "the batch in flight was not finished")
    check(closed_by_server(s, 5), "the connection stayed open after the stop")
    check(closed_by_server(idle, 5), "the idle connection stayed open")
    status = server.process.wait(10)
    check(status == 0, "exit status %d" % status)
    # Nothing listens any more.
    try:
        socket.create_connection(("127.0.0.1", server.port), timeout=2).close()
        check(False, "still listening after the stop")
    except ConnectionRefusedError:
        pass
    # SIGINT as well, on a server with nothing to do.
    quiet = Server(binary)
    quiet.process.send_signal(2)
    check(quiet.process.wait(10) == 0, "SIGINT")

def chunk(data):
    return b"%x\r\n" % len(data) + data + b"\r\n"


class DrippingBatch:
    """A batch whose chunked body comes a row every `every` seconds, on a
    thread of its own; `closed_after` is how long the server took to close it."""

    def __init__(self, server, every=0.3):
        self.socket = server.socket()
        self.socket.sendall(b"POST /api/v1/batch HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/csv\r\n"
                            b"Transfer-Encoding: chunked\r\n\r\n"
                            + chunk(b"site_id,region,area,slope,precip\n"))
        self.every = every
        self.closed_after = None
        self.started = time.monotonic()
        self.thread = threading.Thread(target=self._drip, daemon=True)
        self.thread.start()

    def _drip(self):
        self.socket.settimeout(self.every)
        while time.monotonic() - self.started < 20:
            try:
                self.socket.sendall(chunk(b"A,3,100,10,\n"))
                while self.socket.recv(65536):
                    pass
                break  # the server closed its side
            except socket.timeout:
                continue
            except OSError:
                break
        self.closed_after = time.monotonic() - self.started
        self.socket.close()


def test_dripping_batches_lose_their_slots(binary, source):
    """Two batches dripping a row well within the read timeout hold both
    batch slots only until their request timeout; then others are served."""
    with Server(binary, "--threads", "2", "--read-timeout", "5", "--request-timeout", "2") as server:
        drips = [DrippingBatch(server), DrippingBatch(server)]
        time.sleep(0.5)
        status, _, _ = server.request("POST", "/api/v1/batch", sites_csv([["A", "3", "100", "10", ""]]),
                                      {"Content-Type": "text/csv"})
        check(status == 503, "a third batch while two drip: %d" % status)
        for drip in drips:
            drip.thread.join(10)
            check(drip.closed_after is not None and 1.5 < drip.closed_after < 4.5,
                  "a dripping batch closed after %r s" % drip.closed_after)
        for attempt in range(100):
            status, _, body = server.request("POST", "/api/v1/batch", sites_csv([["A", "3", "100", "10", ""]]),
                                             {"Content-Type": "text/csv"})
            if status != 503:
                break
            time.sleep(0.05)
        check(status == 200 and body == run_batch(binary, sites_csv([["A", "3", "100", "10", ""]])), status)


def test_stop_does_not_wait_for_a_dripping_client(binary, source):
    """After SIGTERM the requests in flight have the grace (1 s here), then
    are closed; with a long grace, a second signal ends it at once."""
    for options, signals, within in ((("--grace", "1"), 1, (0.8, 4)), (("--grace", "60"), 2, (0, 3))):
        server = Server(binary, "--read-timeout", "5", *options)
        drip = DrippingBatch(server)
        time.sleep(0.5)
        server.process.send_signal(15)
        started = time.monotonic()
        if signals == 2:
            time.sleep(0.5)
            check(server.process.poll() is None, "stopped before the grace ended")
            server.process.send_signal(2)
        status = server.process.wait(10)
        took = time.monotonic() - started
        check(status == 0, "exit status %d" % status)
        check(within[0] < took < within[1], "%s: the server took %.1f s to stop" % (options, took))
        drip.thread.join(10)
        check(drip.closed_after is not None, "the dripping client was not closed")


def test_version_answered_during_large_estimates(binary, source):
    """Two large JSON arrays posted for estimates, with two threads: the
    answers to them are worked out off the threads that serve the sockets,
    so a version request is answered meanwhile (within a generous 0.5 s,
    where an answer worked out on them held it for about a second)."""
    body = json.dumps([{"site_id": "S%d" % i, "region": 1 + i % 3, "area": 10 + i % 300, "slope": 4 + i % 17,
                        "precip": 53 + i % 7} for i in range(400000)]).encode()
    with Server(binary, "--threads", "2") as server:
        done = []

        def post():
            status, _, answer = server.request("POST", "/api/v1/estimate", body, {"Content-Type": "application/json"},
                                               timeout=120)
            done.append((status, len(answer)))

        posts = [threading.Thread(target=post) for _ in range(2)]
        for thread in posts:
            thread.start()
        waits = []
        while any(thread.is_alive() for thread in posts):
            started = time.monotonic()
            status, _, _ = server.request("GET", "/api/v1/version", timeout=30)
            if len(done) == 0:
                waits.append(time.monotonic() - started)
            check(status == 200, status)
            time.sleep(0.02)
        for thread in posts:
            thread.join()
        check([status for status, _ in done] == [200, 200], done)
        check(len(waits) > 0 and max(waits) < 0.5, "version answered after %s s" % (max(waits) if waits else None))


def peak_memory_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def test_bodies_in_memory_bounded(binary, source):
    """Twenty connections each send 4 MB of a 5 MB estimate body and hold
    back the rest: with --max-memory of 20 MB, four are read, the others
    are 503 with Retry-After before their body is read, and the server's
    peak resident memory stays far below the 100 MB they claim."""
    claim = 5 * 1000 * 1000
    with Server(binary, "--max-memory", str(4 * claim)) as server:
        base = peak_memory_kib(server.process.pid)
        held = []
        refused = 0
        for _ in range(20):
            s = server.socket()
            s.sendall(b"POST /api/v1/estimate HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                      b"Content-Length: %d\r\n\r\n" % claim)
            s.settimeout(0.3)
            try:
                first = s.recv(4096)
            except socket.timeout:
                first = None
            if first is None:
                s.sendall(b" " * (claim - 1000000))
                held.append(s)
            else:
                check(first.startswith(b"HTTP/1.1 503") and b"Retry-After: 1\r\n" in first, first[:300])
                refused += 1
                s.close()
        check(len(held) == 4 and refused == 16, (len(held), refused))
        time.sleep(0.2)
        peak = peak_memory_kib(server.process.pid) - base
        check(peak < 45 * 1000, "the server's peak grew by %d KiB" % peak)
        for s in held:
            s.close()
        time.sleep(0.2)
        # The room is given back when the bodies go.
        status, _, _ = server.request("POST", "/api/v1/estimate", b" " * claim, {"Content-Type": "application/json"})
        check(status != 503, status)


if __name__ == "__main__":
    main([test_slow_client_dropped, test_batch_body_that_stops_coming_dropped, test_oversized_bodies,
          test_disconnect_mid_stream, test_large_batch_whatever_the_client_reads,
          test_idle_connections_do_not_stop_others, test_sigterm_with_request_in_flight,
          test_dripping_batches_lose_their_slots, test_stop_does_not_wait_for_a_dripping_client,
          test_version_answered_during_large_estimates, test_bodies_in_memory_bounded])

"""Starting and stopping `q7est serve` for the tests, and small HTTP helpers.

Each test starts its own server on a free port (--port 0), reads the address
from the ready line on standard error, and stops it with SIGTERM, checking
that it exits with status 0.
"""
import http.client
import os
import re
import signal
import socket
import subprocess
import sys
import threading
import time


class Server:
    def __init__(self, binary, *options):
        self.binary = binary
        # As a shell starts it: default signal dispositions, no stdin.
        self.process = subprocess.Popen(
            [binary, "serve", "--port", "0", *options],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            restore_signals=True)
        line = self.process.stderr.readline().decode()
        match = re.fullmatch(r"http://127\.0\.0\.1:(\d+)/\n", line)
        if not match:
            self.process.kill()
            raise AssertionError("no ready line, got %r" % line)
        self.url = line.strip()
        self.port = int(match.group(1))
        self.log = []
        self._reader = threading.Thread(target=self._read_log, daemon=True)
        self._reader.start()

    def _read_log(self):
        for line in self.process.stderr:
            self.log.append(line.decode(errors="replace"))

    def connection(self, timeout=30):
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)

    def request(self, method, target, body=None, headers=None, timeout=30):
        """(status, headers as a dict with lower-case names, body bytes)."""
        conn = self.connection(timeout)
        try:
            conn.request(method, target, body=body, headers=headers or {})
            response = conn.getresponse()
            data = response.read()
            return response.status, {k.lower(): v for k, v in response.getheaders()}, data
        finally:
            conn.close()

    def socket(self, timeout=30):
        s = socket.create_connection(("127.0.0.1", self.port), timeout=timeout)
        return s

    def stop(self, timeout=30):
        """SIGTERM; the exit status."""
        self.process.send_signal(signal.SIGTERM)
        try:
            status = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise AssertionError("the server did not stop within %s s of SIGTERM" % timeout)
        self._reader.join(5)
        return status

    def __enter__(self):
        return self

    def __exit__(self, kind, value, trace):
        if self.process.poll() is None:
            status = self.stop()
            if kind is None and status != 0:
                raise AssertionError("the server exited with status %d after SIGTERM" % status)


def run_batch(binary, csv_bytes, *options):
    """What `q7est batch` writes for this input."""
    done = subprocess.run([binary, "batch", *options], input=csv_bytes, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, check=True)
    return done.stdout


def read_http_response(sock):
    """Reads one whole response from a raw socket: (status, headers, body),
    the body de-chunked when chunked; None when the connection closed first."""
    f = sock.makefile("rb")
    status_line = f.readline()
    if not status_line:
        return None
    status = int(status_line.split()[1])
    headers = {}
    while True:
        line = f.readline()
        if line in (b"\r\n", b""):
            break
        name, _, value = line.decode().partition(":")
        headers[name.strip().lower()] = value.strip()
    body = b""
    if headers.get("transfer-encoding") == "chunked":
        while True:
            size = int(f.readline().split(b";")[0], 16)
            if size == 0:
                f.readline()
                break
            body += f.read(size)
            f.readline()
    elif "content-length" in headers:
        body = f.read(int(headers["content-length"]))
    return status, headers, body


def sites_csv(rows, header="site_id,region,area,slope,precip"):
    return (header + "\n" + "".join(",".join(r) + "\n" for r in rows)).encode()


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def main(tests):
    """Runs each test function in turn with (binary, source dir); exit status 1 if any failed."""
    binary, source = sys.argv[1], sys.argv[2]
    failed = 0
    for test in tests:
        started = time.monotonic()
        try:
            test(binary, source)
            print("ok    %s (%.1f s)" % (test.__name__, time.monotonic() - started), flush=True)
        except Exception as error:  # a failed check or an unexpected error alike
            failed += 1
            import traceback
            traceback.print_exc()
            print("FAIL  %s: %s" % (test.__name__, error), flush=True)
    sys.exit(1 if failed else 0)

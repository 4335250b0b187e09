"""HTTP/1.1 framing as a hostile client bends it, against `q7est serve` on
the loopback: transfer codings the server does not read (a body that would
otherwise run as a second request), Host fields doubled or dressed up as a
loopback name, a header field or a request line past its limit (answered
as soon as the limit is passed), Expect: 100-continue on a request that is
refused whatever its body, and connections past the limit.

    serve_protocol_test.py Q7EST_BINARY SOURCE_DIR
"""
import json
import resource
import signal
import socket
import subprocess
import time

from serve_support import Server, check, main, read_http_response

SMUGGLED = (b"GET /api/v1/estimate?region=3&area=100&slope=10&site_id=SMUGGLED HTTP/1.1\r\n"
            b"Host: 127.0.0.1\r\n\r\n")


def answers_on(s, limit=5):
    """Every response the server writes on this connection until it closes it."""
    s.settimeout(limit)
    answers = []
    while True:
        answer = read_http_response(s)
        if answer is None:
            return answers
        answers.append(answer)


def check_security_headers(headers, where):
    check(headers.get("x-content-type-options") == "nosniff", (where, headers))
    check("default-src 'none'" in headers.get("content-security-policy", ""), (where, headers))


def test_transfer_codings_not_read_are_refused(binary, source):
    """A request whose last transfer coding is not chunked, or with a coding
    besides chunked, is 400 and its connection closes: what follows the
    header is never read as a request."""
    with Server(binary) as server:
        for coding in (b"gzip", b"identity", b"chunked, gzip", b"chunked, identity", b"gzip, chunked",
                       b"chunked, chunked", b"chunked;q=1", b"", b"CHUNKED\r\nTransfer-Encoding: gzip"):
            s = server.socket()
            s.sendall(b"POST /api/v1/version HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: " + coding +
                      b"\r\n\r\n" + SMUGGLED)
            answers = answers_on(s)
            s.close()
            check(len(answers) == 1, "%r: %r" % (coding, [a[:2] for a in answers]))
            status, headers, body = answers[0]
            check(status == 400 and headers.get("connection") == "close", (coding, status, headers))
            check("Transfer-Encoding" in json.loads(body)["error"], (coding, body))
            check_security_headers(headers, coding)
        # chunked alone, in any case, with spaces and empty list elements, is read.
        for coding in (b"chunked", b"Chunked", b" chunked ", b", chunked,"):
            s = server.socket()
            s.sendall(b"POST /api/v1/estimate HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                      b"Transfer-Encoding: " + coding + b"\r\nConnection: close\r\n\r\n"
                      b"2\r\n{}\r\n0\r\n\r\n")
            answers = answers_on(s)
            s.close()
            check(len(answers) == 1 and answers[0][0] == 200 and b"region must be" in answers[0][2],
                  (coding, [a[:1] + a[2:] for a in answers]))


def test_host_fields(binary, source):
    cases = [
        (b"127.0.0.1", 200), (b"127.0.0.1:8080", 200), (b"localhost", 200), (b"LocalHost:1", 200),
        (b"[::1]", 200), (b"[::1]:8080", 200), (b"127.8.9.10:65535", 200), (b"[0:0:0:0:0:0:0:1]", 200),
        (b"[::1]evil.example", 421), (b"[::1]:80evil", 421), (b"localhost.evil.example", 421),
        (b"127.0.0.1.evil.example", 421), (b"127.0.0.1:", 421), (b"127.0.0.1:8080:80", 421), (b"[::1", 421),
        (b"evil.example", 421), (b"[::2]", 421), (b"", 421), (b"127.1", 421), (b"localhost:1234567", 421),
    ]
    with Server(binary) as server:
        for host, want in cases:
            s = server.socket()
            s.sendall(b"GET /api/v1/version HTTP/1.1\r\nHost: " + host + b"\r\nConnection: close\r\n\r\n")
            answer = read_http_response(s)
            s.close()
            check(answer is not None and answer[0] == want, "%r: %r" % (host, answer and answer[:2]))
            check_security_headers(answer[1], host)
        # Two Host fields, the same or not, are 400.
        for second in (b"127.0.0.1", b"evil.example"):
            s = server.socket()
            s.sendall(b"GET /api/v1/version HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: " + second + b"\r\n\r\n")
            answers = answers_on(s)
            s.close()
            check(len(answers) == 1 and answers[0][0] == 400, (second, [a[:2] for a in answers]))
            check(json.loads(answers[0][2]) == {"error": "the request has more than one Host field"}, answers[0][2])
        # A long Host is quoted only in part.
        s = server.socket()
        s.sendall(b"GET / HTTP/1.1\r\nHost: " + b"e" * 10000 + b"\r\n\r\n")
        status, _, body = read_http_response(s)
        s.close()
        check(status == 421 and json.loads(body)["error"].endswith('not "' + "e" * 64 + '..."'), body[:200])


def test_error_quotes_only_an_excerpt(binary, source):
    with Server(binary) as server:
        status, _, body = server.request("GET", "/api/v1/estimate?region=3&area=x" + "9" * 5000)
        check(status == 400, status)
        check(json.loads(body) == {"error": 'area: "x' + "9" * 63 + '..." is not a number', "parameter": "area"},
              body[:300])
        status, _, body = server.request("POST", "/api/v1/batch?format=" + "c" * 5000, body=b"site_id\n",
                                         headers={"Content-Type": "text/csv"})
        check(status == 400 and json.loads(body)["error"] == 'format: "' + "c" * 64 + '..." is not csv or jsonl',
              (status, body[:300]))


def test_limits_answered_as_soon_as_passed(binary, source):
    """A request line past 8192 bytes is 414 and a header field past 16384
    is 431 without waiting for the line end (the read timeout is 10 s)."""
    cases = [
        (b"GET /" + b"a" * 8200, 414),
        (b"GET /" + b"a" * 24000, 414),
        (b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Long: " + b"b" * 25000 + b"\r\n\r\n", 431),
        (b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Long: " + b"b" * 16500, 431),
        (b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Long: " + b"b" * 16300 + b"\r\n\r\n", 200),
        (b"GET /" + b"a" * 8000 + b" HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 404),
    ]
    with Server(binary) as server:
        for request, want in cases:
            s = server.socket()
            started = time.monotonic()
            s.sendall(request)
            s.settimeout(5)
            answer = read_http_response(s)
            took = time.monotonic() - started
            s.close()
            check(answer is not None and answer[0] == want, "%r...: %r" % (request[:40], answer and answer[:2]))
            check(took < 5, "%r...: answered after %.1f s" % (request[:40], took))


def test_continue_only_for_a_body_that_is_read(binary, source):
    with Server(binary) as server:
        # Refused whatever the body: the refusal at once, no 100 Continue.
        for target in (b"/api/v1/version", b"/api/v1/nothing"):
            s = server.socket()
            s.sendall(b"POST " + target + b" HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                      b"Content-Length: 1000\r\nExpect: 100-continue\r\n\r\n")
            s.settimeout(5)
            first = s.recv(12)
            s.close()
            check(first in (b"HTTP/1.1 405", b"HTTP/1.1 404"), (target, first))
        # A body the server reads: 100 Continue, then the answer.
        s = server.socket()
        s.sendall(b"POST /api/v1/estimate HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                  b"Content-Length: 2\r\nExpect: 100-continue\r\n\r\n")
        s.settimeout(5)
        check(s.recv(12) == b"HTTP/1.1 100", "no 100 Continue")
        s.close()


def test_connections_past_the_limit(binary, source):
    with Server(binary, "--max-connections", "2") as server:
        held = [server.socket(), server.socket()]
        time.sleep(0.2)
        extra = server.socket()
        extra.settimeout(5)
        answer = read_http_response(extra)
        extra.close()
        check(answer is not None and answer[0] == 503, answer and answer[:2])
        check(answer[1].get("retry-after") == "1" and json.loads(answer[2])["error"].startswith("too many"), answer)
        check_security_headers(answer[1], "503")
        for s in held:
            s.close()


def test_descriptor_limit_said(binary, source):
    """Under a lower limit of open files the lower number of connections is said at start."""
    def low_limit():
        resource.setrlimit(resource.RLIMIT_NOFILE, (300, 300))

    process = subprocess.Popen([binary, "serve", "--port", "0", "--max-connections", "1000"], stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=low_limit)
    first = process.stderr.readline().decode()
    # (Without the line, the ready line comes first and nothing after it.)
    second = process.stderr.readline().decode() if not first.startswith("http") else ""
    process.send_signal(signal.SIGTERM)
    status = process.wait(30)
    check(first == "q7est: serve: open connections at most 236, not 1000: the limit of open files is 300\n", first)
    check(second.startswith("http://127.0.0.1:") and status == 0, (second, status))


if __name__ == "__main__":
    main([test_transfer_codings_not_read_are_refused, test_host_fields, test_error_quotes_only_an_excerpt,
          test_limits_answered_as_soon_as_passed,
          test_continue_only_for_a_body_that_is_read, test_connections_past_the_limit, test_descriptor_limit_said])

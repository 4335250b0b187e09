"""Opens N idle connections to a server (none sends a byte), then times 20
GET requests from another client, each on a new connection, with a 30 s
limit:  idle_then_one.py PORT N"""
import resource
import socket
import sys
import time

port, count = int(sys.argv[1]), int(sys.argv[2])
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, count + 256), hard))
idle = [socket.create_connection(("127.0.0.1", port)) for _ in range(count)]
time.sleep(0.5)
started = time.monotonic()
served = 0
for _ in range(20):
    s = socket.create_connection(("127.0.0.1", port), timeout=30)
    s.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
    try:
        if s.recv(100).startswith(b"HTTP/1.1 200"):
            served += 1
    except socket.timeout:
        pass
    s.close()
    if time.monotonic() - started > 30:
        break
print("%d idle connections: %d of 20 requests served in %.2f s" % (count, served, time.monotonic() - started))

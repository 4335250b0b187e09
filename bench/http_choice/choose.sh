#!/usr/bin/env bash
# The measurements behind the choice of q7est serve's HTTP layer
# (bench/README.md, "Web service"): a fixed-string server over each of
# cpp-httplib, libmicrohttpd and Boost.Beast (q7est_serve_fixed, the server
# of q7est serve itself), each with 8 threads; wrk's requests a second over
# 64 keep-alive connections; then 1000 idle connections and the time to
# serve 20 other requests beside them; and whether libmicrohttpd links into
# a static program.
#   bash bench/http_choice/choose.sh [BUILD_DIR]
# Needs libcpp-httplib-dev, libmicrohttpd-dev and wrk.
set -euo pipefail
cd "$(dirname "$0")"
build="$(cd ../.. && realpath "${1:-build}")"
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

g++ -O2 -std=c++20 httplib_fixed.cc -o "$work/httplib_fixed" -lcpp-httplib -pthread
gcc -O2 mhd_fixed.c -o "$work/mhd_fixed" -lmicrohttpd
if gcc -O2 mhd_fixed.c -o "$work/mhd_static" -static -lmicrohttpd 2>"$work/static.log"; then
  echo "libmicrohttpd: links statically"
else
  echo "libmicrohttpd: does not link statically: $(grep -c 'undefined reference' "$work/static.log") undefined references" \
       "(GnuTLS: $(grep -o "undefined reference to \`gnutls_[a-z_]*'" "$work/static.log" | sort -u | head -3 | tr '\n' ' '))"
  if gcc mhd_fixed.c -o "$work/mhd_static" -static $(pkg-config --static --libs libmicrohttpd) 2>"$work/static2.log"; then
    echo "  with GnuTLS's static libraries: links"
  else
    echo "  with GnuTLS's static libraries: $(grep -o 'cannot find -l[a-z0-9_-]*' "$work/static2.log" | sort -u | tr '\n' ' ')"
  fi
fi

measure() {
  local name="$1"
  shift
  "$@" 2>"$work/$name.log" &
  pids+=($!)
  for _ in $(seq 100); do if [ -s "$work/$name.log" ]; then break; fi; sleep 0.05; done
  local port
  port="$(head -n 1 "$work/$name.log" | grep -o '[0-9]*/$' | tr -d /)"
  local rate
  rate=$(wrk -t 4 -c 64 -d 10s "http://127.0.0.1:$port/x" | awk '/Requests\/sec/ {print $2}')
  echo "$name: $rate requests/s (64 keep-alive connections)"
  echo "$name: $(timeout 120 /usr/bin/python3 idle_then_one.py "$port" 1000 || echo 'no answer within the limit')"
  kill -TERM "${pids[-1]}" 2>/dev/null || true
}
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
measure cpp-httplib "$work/httplib_fixed"
measure libmicrohttpd "$work/mhd_fixed"
measure boost-beast "$build/bench/q7est_serve_fixed" --port 0 --threads 8

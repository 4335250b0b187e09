"""The JSON service of `q7est serve`: every endpoint, good and bad requests,
with the answers compared byte for byte with what `q7est batch` writes for
the same sites.

    serve_api_test.py Q7EST_BINARY SOURCE_DIR VERSION
"""
import json
import os
import re
import socket
import subprocess
import sys
import urllib.parse

from serve_support import Server, check, main, read_http_response, run_batch, sites_csv

VERSION = sys.argv[3] if len(sys.argv) > 3 else None
FIELDS = ["site_id", "region", "area", "slope", "precip"]
SHARES = ["pct_region1", "pct_region2", "pct_region3"]

# Sites of every kind the batch knows: each region, zero flow, region 2's
# slope 99, refusals, a basin across regions, values as the batch reads them.
SITES = [
    ["KL-7", "3", "100", "10", ""],
    ["01-MILL", "1", "100", "10", "56"],
    ["01-LOW", "1", "5.27", "3.7", "52"],
    ["01-ROCK", "1", "360", "25.9", "60"],
    ["02-ASH", "2", "100", "10", "60"],
    ["02-FLAT", "2", "10", "99", "55"],
    ["03-LOW", "3", "3.7", "3.8", ""],
    ["03-BIG", "3", "900", "10", ""],
    ["02-DRY", "2", "50", "5", ""],
    ["R4", "4", "100", "10", ""],
    ["R25", "2.5", "100", "10", "60"],
    ["SCI", "3", "1e2", " 10 ", ""],
    ["Caf\u00e9 \"6\"", "3", "1E39", "10", ""],
    ["", "", "", "", ""][:0] + ["EMPTY", "", "", "", ""],
]


def batch_lines(binary, rows, header=",".join(FIELDS), *options):
    return run_batch(binary, sites_csv(rows, header), "--format", "jsonl", *options).decode().splitlines(keepends=True)


def batch_row(body):
    """An estimate's answer less the report's texts, its last member: the
    batch's JSON Lines row (or an array of them) for the same sites."""
    return re.sub(r',"report":\{[^}]*\}', "", body.decode())


def query(fields, values, **extra):
    pairs = [(n, v) for n, v in zip(fields, values)] + list(extra.items())
    return urllib.parse.urlencode(pairs)


def test_estimate_get_matches_batch(binary, source):
    with Server(binary) as server:
        expected = batch_lines(binary, SITES)
        for site, line in zip(SITES, expected):
            status, headers, body = server.request("GET", "/api/v1/estimate?" + query(FIELDS, site))
            check(status == 200, "%s: status %d %r" % (site, status, body))
            check(headers["content-type"] == "application/json; charset=utf-8", headers)
            check(batch_row(body) == line, "%s:\n got  %r\n want %r" % (site, body, line))
        # Extrapolation, and a basin across regions (the answer has the share columns).
        big = ["03-BIG", "3", "900", "10", ""]
        line = batch_lines(binary, [big], ",".join(FIELDS), "--extrapolate")[0]
        status, _, body = server.request("GET", "/api/v1/estimate?" + query(FIELDS, big, extrapolate="true"))
        check(status == 200 and batch_row(body) == line, body)
        check(json.loads(body)["status"] == "extrapolated", body)
        split = ["SPLIT", "", "100", "10", "56", "60", "", "40"]
        line = batch_lines(binary, [split], ",".join(FIELDS + SHARES))[0]
        status, _, body = server.request("GET", "/api/v1/estimate?" + query(FIELDS + SHARES, split))
        check(status == 200 and batch_row(body) == line, "%r\n%r" % (body, line))
        # A parameter left out is an empty field, as in a CSV row.
        line = batch_lines(binary, [["", "3", "100", "10", ""]])[0]
        status, _, got = server.request("GET", "/api/v1/estimate?region=3&area=100&slope=10")
        check(batch_row(got) == line, got)
        # HEAD: the same headers, no body.
        status, headers, body = server.request("HEAD", "/api/v1/estimate?region=3&area=100&slope=10")
        check(status == 200 and body == b"" and headers["content-length"] == str(len(got)), headers)


def test_estimate_post_matches_batch(binary, source):
    with Server(binary) as server:
        expected = batch_lines(binary, SITES)
        objects = [{n: v for n, v in zip(FIELDS, site) if v != ""} for site in SITES]
        # Numbers as JSON numbers where they are plain, their text kept as written.
        for o in objects:
            for name in ("region", "area", "slope", "precip"):
                if name in o and o[name] in ("3", "1", "2", "100", "10", "56", "60", "5.27", "3.7", "52", "25.9", "360"):
                    o[name] = json.loads(o[name])
        json_type = {"Content-Type": "application/json"}
        status, _, body = server.request("POST", "/api/v1/estimate", json.dumps(objects[0]), json_type)
        check(status == 200 and batch_row(body) == expected[0], body)
        status, _, body = server.request("POST", "/api/v1/estimate", json.dumps(objects), json_type)
        want = "[" + ",".join(line.rstrip("\n") for line in expected) + "]\n"
        check(status == 200 and batch_row(body) == want, "%r\n%r" % (body, want))
        # A JSON number's text is the field: 1e2 stays "1e2", as the batch reads it.
        status, _, body = server.request("POST", "/api/v1/estimate", '{"region":3,"area":1e2,"slope":10.0}', json_type)
        line = batch_lines(binary, [["", "3", "1e2", "10.0", ""]])[0]
        check(batch_row(body) == line, body)
        status, _, body = server.request("POST", "/api/v1/estimate?extrapolate=true",
                                         '[{"region":3,"area":900,"slope":10}]', json_type)
        line = batch_lines(binary, [["", "3", "900", "10", ""]], ",".join(FIELDS), "--extrapolate")[0]
        check(batch_row(body) == "[" + line.rstrip("\n") + "]\n", body)
        status, _, body = server.request("POST", "/api/v1/estimate", "[]", json_type)
        check(status == 200 and body == b"[]\n", body)


# Objects posted to /api/v1/estimate and the same objects as lines of a JSON
# Lines file (after a first line naming the fields) are read by one reader:
# each answer is the batch's row, a refusal included, none lost for another.
JSON_HEADER = '{"site_id":"H","region":3,"area":100,"slope":10,"precip":null}'
JSON_SITES = [
    '{"site_id":"A","region":3,"area":1e999,"slope":10}',
    '{"site_id":"B","region":3,"area":"x","slope":10}',
    '{"site_id":"C","region":3,"area":[1],"slope":10}',
    '{"site_id":"D","region":3,"region":2,"area":100,"slope":10}',
    '{"site_id":"E","region":3,"area":true,"slope":10}',
    '{"site_id":"F","region":3,"area":100,"slope":10,"precip":"None"}',
    '{"site_id":"G","region":2,"area":100,"slope":10,"precip":"NA"}',
    '{"site_id":"I","region":2,"area":100,"slope":10,"precip":60}',
]
JSON_STATUSES = [
    "area 1e999 is out of range: region 3 takes 3.7 to 510",
    'area "x" is not a number',
    'key "area" holds an array, not a string, number or null',
    'key "region" appears twice in the object',
    'area "true" is not a number',
    "ok",
    "precip is empty, region 2 needs it",
    "ok",
]


def test_estimate_post_reads_as_json_lines(binary, source):
    lines = (JSON_HEADER + "\n" + "\n".join(JSON_SITES) + "\n").encode()
    rows = run_batch(binary, lines, "--input-format", "jsonl", "--format", "jsonl").decode().splitlines(keepends=True)[1:]
    # A JSON Lines input has room for the shares a later line may give; the
    # service's answer has them only when they are given.
    shares = '"pct_region1":"","pct_region2":"","pct_region3":"",'
    check(all(shares in row for row in rows), rows)
    rows = [row.replace(shares, "") for row in rows]
    check([json.loads(row)["status"] for row in rows] == JSON_STATUSES, rows)
    json_type = {"Content-Type": "application/json"}
    with Server(binary) as server:
        for site, row in zip(JSON_SITES, rows):
            status, _, body = server.request("POST", "/api/v1/estimate", site, json_type)
            check(status == 200 and batch_row(body) == row, (site, status, body, row))
        status, _, body = server.request("POST", "/api/v1/estimate", "[" + ",".join(JSON_SITES) + "]", json_type)
        want = "[" + ",".join(row.rstrip("\n") for row in rows) + "]\n"
        check(status == 200 and batch_row(body) == want, "%r\n%r" % (body, want))
        # What only the service reads: a key of no site field, extrapolate, an item that is no object.
        status, _, body = server.request(
            "POST", "/api/v1/estimate",
            '[{"reg":3},{"region":3,"area":900,"slope":10,"extrapolate":1},[1],{"region":3,"area":900,"slope":10,"extrapolate":true}]',
            json_type)
        answers = json.loads(body)
        check(status == 200 and [a["status"] for a in answers] == [
            'key "reg" is not a site field (the keys are site_id, region, area, slope, precip, pct_region1, '
            'pct_region2, pct_region3, extrapolate)',
            'key "extrapolate" holds a number, not true, false or null',
            "not a JSON object (the array holds one object per site)",
            "extrapolated"], answers)


def test_estimate_get_reads_missing_value_markers(binary, source):
    with Server(binary) as server:
        for marker in ("NA", "N/A", "#N/A", "NaN", "nan", "null", "NULL", "None"):
            for region, precip_needed in (("3", False), ("2", True)):
                site = ["M", region, "100", "10", marker]
                status, _, body = server.request("GET", "/api/v1/estimate?" + query(FIELDS, site))
                line = batch_lines(binary, [site])[0]
                check(status == 200 and batch_row(body) == line, (marker, status, body, line))
                want = "precip is empty, region 2 needs it" if precip_needed else "ok"
                check(json.loads(body)["status"] == want, (marker, body))


def test_batch_matches_batch(binary, source):
    examples = os.path.join(source, "examples")
    cases = [
        ("sites.csv", "", []),
        ("sites.csv", "format=jsonl", ["--format", "jsonl"]),
        ("study.csv", "extrapolate=true", ["--extrapolate"]),
        ("study.csv", "format=jsonl&extrapolate=true", ["--format", "jsonl", "--extrapolate"]),
    ]
    with Server(binary) as server:
        for name, options, batch_options in cases:
            data = open(os.path.join(examples, name), "rb").read()
            want = run_batch(binary, data, *batch_options)
            status, headers, body = server.request("POST", "/api/v1/batch?" + options, data, {"Content-Type": "text/csv"})
            check(status == 200 and body == want, "%s %s: %d\n%r\n%r" % (name, options, status, body, want))
            wanted_type = "application/x-ndjson" if "jsonl" in options else "text/csv; charset=utf-8"
            check(headers["content-type"] == wanted_type, headers)
            check(headers.get("transfer-encoding") == "chunked", headers)
        # Semicolons, tabs, quotes, CR LF line ends, a byte order mark.
        semi = b"\xef\xbb\xbfsite_id;region;area;slope;precip;note2\r\n\"a;b\";3;100;10;;\"x\"\"y\"\r\nB;2;10;99;55;\r\n"
        for delimiter, data in ((";", semi), ("tab", semi.replace(b";", b"\t"))):
            want = run_batch(binary, data, "--delimiter", delimiter)
            status, _, body = server.request("POST", "/api/v1/batch?delimiter=" + urllib.parse.quote(delimiter), data,
                                             {"Content-Type": "text/csv"})
            check(status == 200 and body == want, "%s: %r\n%r" % (delimiter, body, want))
        # The decimal comma, as --decimal-comma: ';' between fields unless the delimiter is named.
        comma = b"site_id;region;area;slope;precip\nA;2;10,5;9;55\nB;3;100.5;10;\n"
        tabbed = comma.replace(b";", b"\t")
        for options, data, batch_options in (
                ("decimal_comma=true", comma, ["--decimal-comma"]),
                ("decimal_comma=true&delimiter=tab", tabbed, ["--decimal-comma", "--delimiter", "tab"]),
                ("decimal_comma=true&format=jsonl", comma, ["--decimal-comma", "--format", "jsonl"])):
            want = run_batch(binary, data, *batch_options)
            check(b"10,5;" in want or b"10,5\t" in want or b'"10,5"' in want, want)
            status, _, body = server.request("POST", "/api/v1/batch?" + options, data, {"Content-Type": "text/csv"})
            check(status == 200 and body == want, "%s: %r\n%r" % (options, body, want))
        # A JSON Lines body, read as `q7est batch --input-format jsonl` reads it.
        jsonl = (b'{"site_id":"KL-7","region":3,"area":100,"slope":10}\n'
                 b'{"site_id":"02-FLAT","region":"2","area":"10","slope":99,"precip":55}\n'
                 b'{"site_id":"X","region":4,"area":1,"slope":1}\n')
        for options, batch_options in (("", []), ("format=jsonl", ["--format", "jsonl"])):
            want = run_batch(binary, jsonl, "--input-format", "jsonl", *batch_options)
            status, _, body = server.request("POST", "/api/v1/batch?" + options, jsonl,
                                             {"Content-Type": "application/x-ndjson"})
            check(status == 200 and body == want, "JSON Lines %s: %r\n%r" % (options, body, want))
        # Many rows, over a keep-alive connection, twice.
        rows = [["S%d" % i, str(1 + i % 3), str(10 + i % 300), str(4 + i % 17), str(53 + i % 7)] for i in range(20000)]
        data = sites_csv(rows)
        want = run_batch(binary, data)
        conn = server.connection()
        for _ in range(2):
            conn.request("POST", "/api/v1/batch", data, {"Content-Type": "text/csv"})
            response = conn.getresponse()
            body = response.read()
            check(response.status == 200 and body == want, "20000 rows differ")
        conn.close()


def test_batch_streams(binary, source):
    """The first rows come back before the last are sent."""
    with Server(binary) as server:
        s = server.socket()
        head = b"site_id,region,area,slope,precip\n" + b"A,3,100,10,\n" * 2000
        s.sendall(b"POST /api/v1/batch HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/csv\r\n"
                  b"Transfer-Encoding: chunked\r\n\r\n" + b"%x\r\n" % len(head) + head + b"\r\n")
        s.settimeout(20)
        first = s.recv(65536)
        check(first.startswith(b"HTTP/1.1 200 OK\r\n"), first[:200])
        tail = b"B,2,100,10,60\n"
        s.sendall(b"%x\r\n" % len(tail) + tail + b"\r\n0\r\n\r\n")
        rest = b""
        while not rest.endswith(b"0\r\n\r\n"):
            more = s.recv(65536)
            check(more, "the answer ended early")
            rest += more
        s.close()
        check(b"B,2,100,10,60,17.914822" in rest, "the last row")


def test_table_faults_and_columns(binary, source):
    """A body's faults in the words every reader of a table uses
    (tests/table_faults.json; the service has no --max-line), and columns
    under names of their own by column=ROLE=NAME, as the batch's --column."""
    faults = json.load(open(os.path.join(source, "tests", "table_faults.json")))["faults"]
    with Server(binary) as server:
        for fault in faults:
            if "max_line" in fault:
                continue
            data = fault["files"]["batch"]
            data = (b"\xff\xfe" + data.encode("utf-16-le")) if fault.get("utf16") else data.encode()
            message = fault.get("message") or fault["messages"]["batch"]
            status, _, body = server.request("POST", "/api/v1/batch", data, {"Content-Type": "text/csv"})
            check(status == 400 and json.loads(body)["error"] == "line 1: " + message, (fault["what"], status, body))
        renamed = b"Station,REGION,DA_SQMI,slope\nA,3,100,10\n"
        mappings = ["site_id=station", "area=DA_SQMI"]
        want = run_batch(binary, renamed, *[word for m in mappings for word in ("--column", m)])
        target = "/api/v1/batch?" + urllib.parse.urlencode([("column", m) for m in mappings])
        status, _, body = server.request("POST", target, renamed, {"Content-Type": "text/csv"})
        check(status == 200 and body == want and b",ok," in body, (status, body, want))
        for query, error in (
                ("column=acres=DA", 'column: "acres" is not a column the batch reads: site_id, region, area, slope, '
                                    'precip, pct_region1, pct_region2, pct_region3'),
                ("column=area", 'column: "area" needs a name: --column area=NAME'),
                ("column=area%3DA&column=area%3DB", "column: area is given twice"),
                ("column=area%3Dslope", "column: area and slope would both read the column slope")):
            status, _, body = server.request("POST", "/api/v1/batch?" + query, renamed, {"Content-Type": "text/csv"})
            answer = json.loads(body)
            check(status == 400 and answer["error"] == error and answer["parameter"] == "column", (query, answer))


def test_regions_version_openapi_page(binary, source):
    with Server(binary) as server:
        status, headers, body = server.request("GET", "/api/v1/regions")
        regions = json.loads(body)
        check(status == 200 and headers["content-type"].startswith("application/json"), headers)
        by_number = {r["region"]: {c["name"]: c for c in r["characteristics"]} for r in regions["regions"]}
        # The applicable ranges as the README's refusals state them.
        check(by_number[3]["area"]["min"] == 3.7 and by_number[3]["area"]["max"] == 510, by_number[3])
        check(by_number[2]["area"]["min"] == 2.08 and by_number[2]["slope"]["not_applicable"] == 99, by_number[2])
        check(list(by_number[3]) == ["area", "slope"] and list(by_number[1]) == ["area", "slope", "precip"], by_number)
        check(by_number[1]["area"]["unit"] == "square miles", by_number[1])
        check([s["label"] for s in regions["statistics"]] == ["Q(7,2)", "Q(7,10)"], regions["statistics"])

        status, _, body = server.request("GET", "/api/v1/version")
        check(status == 200 and json.loads(body) == {"name": "q7est", "version": VERSION}, body)

        status, _, body = server.request("GET", "/api/v1/openapi.json")
        description = json.loads(body)
        check(description["openapi"].startswith("3.") and description["info"]["version"] == VERSION, description["info"])
        for path in ("/api/v1/estimate", "/api/v1/batch", "/api/v1/regions", "/api/v1/openapi.json", "/api/v1/version"):
            check(path in description["paths"], path)

        for path, kind, needle in (("/", "text/html", b"<form"), ("/page.js", "text/javascript", b"fetch("),
                                   ("/page.css", "text/css", b"{"), ("/icon.svg", "image/svg+xml", b"<svg")):
            status, headers, body = server.request("GET", path)
            check(status == 200 and headers["content-type"].startswith(kind) and needle in body, (path, headers))


def test_malformed_requests(binary, source):
    """Each is refused with its status and an error naming what is wrong; none is a 500."""
    json_type = {"Content-Type": "application/json"}
    cases = [
        # method, target, body, headers, status, error text (a part), parameter
        ("GET", "/api/v1/estimate?region=3&area=abc&slope=10", None, {}, 400, 'area: "abc" is not a number', "area"),
        ("GET", "/api/v1/estimate?region=three", None, {}, 400, 'region: "three" is not a number', "region"),
        ("GET", "/api/v1/estimate?region=3&depth=2", None, {}, 400, "depth: no such parameter", "depth"),
        ("GET", "/api/v1/estimate?region=3&region=2", None, {}, 400, "region: the parameter is given twice", "region"),
        ("GET", "/api/v1/estimate?region=3&extrapolate=yes", None, {}, 400, 'extrapolate: must be true or false, not "yes"', "extrapolate"),
        ("GET", "/api/v1/estimate?area=%zz", None, {}, 400, '"%zz" is not a percent escape', None),
        ("GET", "/api/v1/estimate?slope=1%2", None, {}, 400, '"%2" is not a percent escape', None),
        # A body that cannot be read; what can be read is answered (test_estimate_post_reads_as_json_lines).
        ("POST", "/api/v1/estimate", '{"region":3', json_type, 400,
         "the body is not JSON: an object without a comma or a closing brace at byte 12", None),
        ("POST", "/api/v1/estimate", '[{"region":3},', json_type, 400, "the body is not JSON: a value missing at the end", None),
        ("POST", "/api/v1/estimate", '[{"area":' + "[" * 70 + "]" * 70 + "}]", json_type, 400,
         "the body is not JSON: objects or arrays nested too deep at byte 73", None),
        ("POST", "/api/v1/estimate", b'{"site_id":"\xff"}', json_type, 400, "the body is not JSON: bytes that are not UTF-8 at byte 13", None),
        ("POST", "/api/v1/estimate", '3', json_type, 400, "the body must be a JSON object, or an array of them, not a number", None),
        ("POST", "/api/v1/estimate?extrapolate=1", '{}', json_type, 400, 'extrapolate: must be true or false, not "1"', "extrapolate"),
        ("POST", "/api/v1/estimate", '{"region":3}', {"Content-Type": "text/plain"}, 415, "Content-Type application/json", None),
        ("POST", "/api/v1/estimate?format=csv", '{}', json_type, 400, "format: no such parameter", "format"),
        ("POST", "/api/v1/batch?format=xml", "site_id,region,area,slope,precip\n", {}, 400, 'format: "xml" is not csv or jsonl', "format"),
        ("POST", "/api/v1/batch?delimiter=%7C", "x", {}, 400, 'delimiter: "|" is not a delimiter', "delimiter"),
        ("POST", "/api/v1/batch?limit=3", "x", {}, 400, "limit: no such parameter", "limit"),
        ("POST", "/api/v1/batch?decimal_comma=yes", "x", {}, 400, 'decimal_comma: must be true or false, not "yes"', "decimal_comma"),
        ("POST", "/api/v1/batch?decimal_comma=true", "a\n", {"Content-Type": "application/x-ndjson"}, 400,
         "decimal_comma: JSON Lines numbers have a decimal point; the parameter is for CSV files", "decimal_comma"),
        ("POST", "/api/v1/batch", "site,region,area,slope,precip\nA,3,1,1,\n", {"Content-Type": "text/csv"}, 400,
         "line 1: the header lacks the column site_id", None),
        ("POST", "/api/v1/batch", "", {"Content-Type": "text/csv"}, 400, "line 1: no header row: the input is empty", None),
        ("POST", "/api/v1/batch", "a", {"Content-Type": "application/json"}, 415, "a file of sites", None),
        ("POST", "/api/v1/batch", "a\n", {"Content-Type": "application/x-ndjson"}, 400, "line 1: ", None),
        ("GET", "/api/v1/batch", None, {}, 405, "GET is not allowed on /api/v1/batch", None),
        ("DELETE", "/api/v1/estimate", None, {}, 405, "DELETE is not allowed", None),
        ("POST", "/", "x", {}, 405, "POST is not allowed here", None),
        ("GET", "/api/v1/nothing", None, {}, 404, "no such resource: /api/v1/nothing", None),
        ("GET", "/etc/passwd", None, {}, 404, "no such page: /etc/passwd", None),
        ("GET", "/../../etc/passwd", None, {}, 404, "no such page", None),
        ("GET", "/page.js/../../../etc/passwd", None, {}, 404, "no such page", None),
        ("GET", "/api/v1/estimate", None, {"Host": "evil.example:80"}, 421, "loopback name", None),
    ]
    with Server(binary) as server:
        for method, target, body, headers, status, text, parameter in cases:
            got, got_headers, data = server.request(method, target, body, headers)
            where = "%s %s" % (method, target)
            check(got == status, "%s: status %d, want %d: %r" % (where, got, status, data))
            check(got_headers["content-type"] == "application/json; charset=utf-8", (where, got_headers))
            answer = json.loads(data)
            check(text in answer["error"], "%s: %r lacks %r" % (where, answer, text))
            check(answer.get("parameter") == parameter, "%s: parameter %r" % (where, answer))
            if status == 405:
                check("allow" in got_headers, (where, got_headers))
        # Raw requests no client library would send.
        raw = [
            (b"GET /" + b"a" * 9000 + b" HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 414),
            (b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n" + b"X-Long: " + b"b" * 20000 + b"\r\n\r\n", 431),
            (b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n" + b"".join(b"X-%d: 1234567890\r\n" % i for i in range(2000)) + b"\r\n", 431),
            (b"GET http://127.0.0.1/ HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 400),
            (b"G@T / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 400),
            (b"GET / HTTP/9.9\r\nHost: 127.0.0.1\r\n\r\n", 400),
            (b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: -4\r\n\r\n", 400),
            (b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", 400),
            (b"POST /api/v1/estimate HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400),
            (b"\x00\x01\x02\r\n\r\n", 400),
        ]
        for request, status in raw:
            s = server.socket()
            s.sendall(request)
            answer = read_http_response(s)
            s.close()
            check(answer is not None and answer[0] == status, "%r...: %r" % (request[:40], answer and answer[:2]))
        # The server still answers after all of them.
        got, _, _ = server.request("GET", "/api/v1/version")
        check(got == 200, got)


def test_security_headers_and_cors(binary, source):
    with Server(binary) as server:
        for target in ("/", "/page.js", "/api/v1/version", "/api/v1/nothing", "/api/v1/estimate?x=1"):
            status, headers, _ = server.request("GET", target, headers={"Origin": "http://evil.example"})
            check(headers.get("x-content-type-options") == "nosniff", (target, headers))
            check("default-src 'none'" in headers.get("content-security-policy", "") and
                  "script-src 'self'" in headers["content-security-policy"], headers)
            check("access-control-allow-origin" not in headers, (target, headers))
            check("content-type" in headers, headers)
        status, headers, _ = server.request("OPTIONS", "/api/v1/estimate", headers={
            "Origin": "http://evil.example", "Access-Control-Request-Method": "POST"})
        check(status == 405 and "access-control-allow-origin" not in headers, (status, headers))
    with Server(binary, "--cors", "http://office.example:8000") as server:
        status, headers, _ = server.request("GET", "/api/v1/version", headers={"Origin": "http://office.example:8000"})
        check(headers.get("access-control-allow-origin") == "http://office.example:8000", headers)
        status, headers, _ = server.request("GET", "/api/v1/version", headers={"Origin": "http://other.example"})
        check("access-control-allow-origin" not in headers, headers)
        status, headers, _ = server.request("OPTIONS", "/api/v1/estimate", headers={
            "Origin": "http://office.example:8000", "Access-Control-Request-Method": "POST"})
        check(status == 204 and headers.get("access-control-allow-origin") == "http://office.example:8000", headers)
        check("POST" in headers.get("access-control-allow-methods", ""), headers)


def test_log_lines(binary, source):
    server = Server(binary, "--log")
    server.request("GET", "/api/v1/version")
    server.request("GET", "/api/v1/estimate?region=x")
    status = server.stop()
    check(status == 0, status)
    check(len(server.log) == 2, server.log)
    # A line is written once its answer is sent, each connection on its own
    # thread: the second request's line may come first.
    version = [line for line in server.log if '"GET /api/v1/version" 200 ' in line]
    check(len(version) == 1 and version[0].startswith("127.0.0.1:"), server.log)
    check(any('"GET /api/v1/estimate?region=x" 400 ' in line for line in server.log), server.log)
    quiet = Server(binary)
    quiet.request("GET", "/api/v1/version")
    check(quiet.stop() == 0 and quiet.log == [], quiet.log)


def test_command_line(binary, source):
    def run(*words):
        done = subprocess.run([binary, "serve", *words], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=30)
        return done.returncode, done.stdout.decode(), done.stderr.decode()

    code, out, err = run("--help")
    check(code == 0 and out.startswith("Serve the web page") and "--max-body" in out and err == "", (code, err))
    # A wrong command line: status 2, the fault and the usage line.
    usage = ("Usage: q7est serve [--host ADDR] [--port N] [--threads N] [--log] [--cors ORIGIN] [--max-body BYTES]"
             " [--max-memory BYTES] [--read-timeout SECONDS] [--request-timeout SECONDS] [--grace SECONDS] [--max-connections N] [--dem DEM [--regions LAYER --region-field NAME"
             " | --region N] [--precip RASTER] [--z-units m|ft] [--snap DIST] [--extrapolate] [--whole-basins]"
             " [--stream-area SQMI]]\n")
    cases = [
        (["--port", "x"], 'q7est: serve: --port: "x" is not a port number (0 to 65535)\n'),
        (["--port", "65536"], 'q7est: serve: --port: "65536" is not a port number (0 to 65535)\n'),
        (["--threads", "0"], 'q7est: serve: --threads: "0" is not a number of threads (1 to 256)\n'),
        (["--frobnicate"], "q7est: serve: --frobnicate: unknown option\n"),
        (["--prot", "8080"], "q7est: serve: --prot: unknown option; did you mean --port?\n"),
        (["--port"], "q7est: serve: --port: a value is missing\n"),
        (["--port", "1", "--port=2"], "q7est: serve: --port: given twice\n"),
        (["--host", "nowhere"], 'q7est: serve: --host: "nowhere" is not an IP address (127.0.0.1, ::1, 0.0.0.0, ...)\n'),
        (["--cors", "*"], 'q7est: serve: --cors: "*" is not an origin (http://host:port or https://host:port, no path)\n'),
    ]
    for words, want in cases:
        code, out, err = run(*words)
        check(code == 2 and out == "" and err == want + usage, "%s: %d %r" % (words, code, err))
    # An address that cannot be listened on: status 1, one line.
    code, out, err = run("--host", "192.0.2.1", "--port", "0")
    check(code == 1 and out == "" and err == "q7est: serve: cannot listen on 192.0.2.1:0: Cannot assign requested address\n",
          (code, err))
    # A port in use.
    with Server(binary) as server:
        code, out, err = run("--port", str(server.port))
        check(code == 1 and err == "q7est: serve: cannot listen on 127.0.0.1:%d: Address already in use\n" % server.port,
              (code, err))


if __name__ == "__main__":
    main([test_estimate_get_matches_batch, test_estimate_post_matches_batch, test_estimate_post_reads_as_json_lines,
          test_estimate_get_reads_missing_value_markers, test_batch_matches_batch, test_table_faults_and_columns,
          test_batch_streams, test_regions_version_openapi_page, test_malformed_requests,
          test_security_headers_and_cors, test_log_lines, test_command_line])

"""The study's sites on the map of `q7est serve --dem`, in a real headless
Chromium: two typed points join the list, whose ids are edited and which
survives a reload; the list downloads (through Chromium's own downloads)
as exactly the bytes `q7est basin --points` and its `--basin out.geojson`
write for the same points; a file of points in longitude and latitude is
uploaded, answered and drawn; and the report, printed to PDF by Chromium on
A4 and on US Letter and read back by pdftotext, holds each site's numbers
in the report's digits, a site a page; at a phone's width each site is a block
within the window.

    serve_map_sites_test.py Q7EST_BINARY SOURCE_DIR BUILD_DIR
"""
import base64
import csv
import io
import os
import re
import subprocess
import sys
import tempfile
import time
import zlib

from osgeo import osr
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from serve_map_test import DEM, LAYERS, PRECIP, REGIONS, WORK, map_server, utm, wgs84  # noqa: E402
from serve_page_test import browser, report_digits  # noqa: E402
from serve_support import check, main  # noqa: E402

BUILD = sys.argv[3] if len(sys.argv) > 3 else "."
# Two points of the valley, typed as a user would; the first's id holds a
# comma and a quote, as the CSV must quote them.
TYPED = [("Mill Creek, \"upper\"", "504515", "4094015"), ("B-2", "504470", "4096010")]
UPLOADED = (504485.0, 4095010.0)  # the upload's point, given in longitude and latitude


def site_rows(page):
    """The list's rows: [site id, status, point, area, Q(7,2), Q(7,10)], read at once (the list redraws)."""
    return page.execute_script(
        "return [...document.querySelectorAll('#sites-table tbody tr')].map((tr) => {"
        " const cells = [...tr.querySelectorAll('td')];"
        " return [cells[0].querySelector('input').value, ...cells.slice(1, 6).map((c) => c.textContent)]; })")


def wait_rows(page, wait, count):
    wait.until(lambda p: len(site_rows(p)) == count and all(r[1] == "ok" for r in site_rows(p)))
    return site_rows(page)


def points_file(sites):
    path = os.path.join(WORK, "sites-points.csv")
    with open(path, "w", newline="") as out:
        writer = csv.writer(out, lineterminator="\n")
        writer.writerow(["site_id", "x", "y"])
        writer.writerows(sites)
    return path


def command(binary, *options):
    done = subprocess.run([binary, "basin", *LAYERS, *options], capture_output=True)
    check(done.returncode == 0 and done.stderr == b"", done.stderr)
    return done.stdout


def downloaded(directory, name, wait):
    path = os.path.join(directory, name)
    wait.until(lambda _: os.path.exists(path) and not os.path.exists(path + ".crdownload"))
    with open(path, "rb") as data:
        content = data.read()
    os.remove(path)
    return content


def pdf_text(page, width, height, name):
    printed = page.execute_cdp_cmd("Page.printToPDF", {"paperWidth": width, "paperHeight": height,
                                                       "printBackground": True})
    path = os.path.join(BUILD, name)
    with open(path, "wb") as out:
        out.write(base64.b64decode(printed["data"]))
    info = subprocess.run(["pdfinfo", path], capture_output=True, text=True, check=True).stdout
    pages = int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))
    text = subprocess.run(["pdftotext", "-layout", path, "-"], capture_output=True, text=True, check=True).stdout
    return pages, [" ".join(p.split()) for p in text.split("\f")[:pages]]


def crc32(path):
    with open(path, "rb") as data:
        return "%08x" % zlib.crc32(data.read())


def check_report(text, row, site_id):
    """One page of the report against the command's row for the site."""
    check(("Low-flow estimate: " + site_id) in text, text)
    for name in ("q72", "q710"):
        label = "Q(7,2)" if name == "q72" else "Q(7,10)"
        want = " ".join([label] + [report_digits(row[name + part]) for part in ("", "_lo", "_hi")])
        check(want in text, (want, text))
    for words in ("Drainage area " + row["area"] + " square miles", "10-85 channel slope " + row["slope"] +
                  " feet per mile", "Mean precipitation " + row["precip"] + " inches",
                  "90 percent prediction interval", "q7est 1.0.0, " + time.strftime("%Y-%m-%d", time.gmtime())):
        check(words in text, (words, text))
    for path in (DEM, PRECIP, REGIONS):
        check(crc32(path) in text, (path, text))


def test_sites(binary, source):
    with map_server(binary) as server, tempfile.TemporaryDirectory() as profile, \
            tempfile.TemporaryDirectory() as downloads:
        page = browser(profile)
        try:
            wait = WebDriverWait(page, 20)
            page.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
            page.set_window_size(1280, 1500)
            page.get(server.url)
            wait.until(lambda p: p.find_element(By.ID, "sites").is_displayed())
            check(site_rows(page) == [], site_rows(page))
            for count, (_, x, y) in enumerate(TYPED, 1):
                field = page.find_element(By.ID, "map-point")
                field.clear()
                field.send_keys("%s,%s\n" % (x, y))
                wait_rows(page, wait, count)
            for index, (site_id, _, _) in enumerate(TYPED):
                field = page.find_elements(By.CSS_SELECTOR, "#sites-table input.site-id")[index]
                field.clear()
                field.send_keys(site_id + "\n")
            wait.until(lambda p: [r[0] for r in site_rows(p)] == [t[0] for t in TYPED])

            # A reload keeps the list, each point measured again.
            page.refresh()
            rows = wait_rows(page, wait, 2)
            check([r[:3] for r in rows] == [[i, "ok", x + ", " + y] for i, x, y in TYPED], rows)
            made = csv.DictReader(io.StringIO(command(binary, "--points", points_file(TYPED)).decode()))
            for shown, row in zip(rows, made):
                check(shown[3:] == [row["area"], report_digits(row["q72"]), report_digits(row["q710"])], (shown, row))

            # The downloads: the basin command's bytes for the same points.
            page.find_element(By.ID, "sites-csv").click()
            got = downloaded(downloads, "sites.csv", wait)
            want = command(binary, "--points", points_file(TYPED))
            check(got == want, (got, want))
            basins = os.path.join(WORK, "sites-basins.geojson")
            command(binary, "--points", points_file(TYPED), "--basin", basins)
            page.find_element(By.ID, "sites-geojson").click()
            with open(basins, "rb") as data:
                check(downloaded(downloads, "sites.geojson", wait) == data.read(), "the GeoJSON differs")

            # An upload in longitude and latitude: the point answered, drawn and
            # listed; a point off the raster refused with its reason.
            lon, lat, _ = osr.CoordinateTransformation(utm(), wgs84()).TransformPoint(*UPLOADED)
            upload = os.path.join(WORK, "upload.csv")
            with open(upload, "w") as out:
                out.write("site_id,lon,lat\nU1,%r,%r\nfar,0,0\n" % (lon, lat))
            page.find_element(By.ID, "sites-upload").send_keys(upload)
            rows = wait_rows(page, wait, 3)
            wait.until(lambda p: "1 of 2 points measured" in p.find_element(By.ID, "sites-message").text)
            check("far: " in page.find_element(By.ID, "sites-message").text, page.find_element(By.ID, "sites-message").text)
            row = next(csv.DictReader(io.StringIO(command(binary, "--at-lonlat", "%r,%r" % (lon, lat)).decode())))
            check(rows[2][:4] == ["U1", "ok", row["x"] + ", " + row["y"], row["area"]], (rows[2], row))
            outlets = page.execute_script(
                "return document.querySelectorAll('.leaflet-overlay-pane path.leaflet-interactive').length")
            check(outlets >= 6, "three sites' outlines and outlets drawn: %d paths" % outlets)

            # The report of every site, a page each, on both papers.
            sites = TYPED + [("U1", row["x"], row["y"])]
            rows = list(csv.DictReader(io.StringIO(command(binary, "--points", points_file(sites)).decode())))
            page.find_element(By.ID, "sites-report").click()
            wait.until(lambda p: len(p.find_elements(By.CSS_SELECTOR, ".report-page")) == 3)
            wait.until(lambda p: p.execute_script(
                "return [...document.querySelectorAll('.report-map img.leaflet-tile')].every((t) => t.complete)"
                " && document.querySelectorAll('.report-map img.leaflet-tile-loaded').length >= 3"))
            for paper, width, height in (("a4", 8.27, 11.69), ("letter", 8.5, 11)):
                pages, texts = pdf_text(page, width, height, "serve-map-report-%s.pdf" % paper)
                check(pages == 3, "%s: %d pages for 3 sites" % (paper, pages))
                for text, row, (site_id, _, _) in zip(texts, rows, sites):
                    check_report(text, row, site_id)
                    check("Print" not in text.split() and "Back to the map" not in text, text)
            page.save_screenshot(os.path.join(BUILD, "serve-map-report.png"))

            # One site's report, from its row, and back to the map.
            page.find_element(By.ID, "report-close").click()
            page.find_elements(By.CSS_SELECTOR, "#sites-table button[aria-label^='Report of']")[1].click()
            wait.until(lambda p: len(p.find_elements(By.CSS_SELECTOR, ".report-page")) == 1)
            pages, texts = pdf_text(page, 8.27, 11.69, "serve-map-report-one.pdf")
            check(pages == 1, pages)
            check_report(texts[0], rows[1], TYPED[1][0])

            # Removing a site removes it from what the browser keeps.
            page.find_element(By.ID, "report-close").click()
            page.find_elements(By.CSS_SELECTOR, "#sites-table button[aria-label^='Remove']")[0].click()
            page.refresh()
            rows = wait_rows(page, wait, 2)
            check([r[0] for r in rows] == ["B-2", "U1"], rows)

            # A phone's width: each site a block, every cell within the window.
            page.set_window_size(390, 900)
            page.execute_script("document.getElementById('sites').scrollIntoView()")
            widths = page.execute_script(
                "return [document.documentElement.scrollWidth, window.innerWidth, Math.max(...[...document"
                ".querySelectorAll('#sites-table td')].map((td) => td.getBoundingClientRect().right))]")
            check(widths[0] <= widths[1] and widths[2] <= widths[1], "wider than the window: %s" % widths)
            page.save_screenshot(os.path.join(BUILD, "serve-map-sites-narrow.png"))

            errors = [entry for entry in page.get_log("browser") if entry["level"] == "SEVERE"
                      and "/api/v1/map/basin" not in entry["message"]]
            check(errors == [], "browser errors: %s" % errors)
        finally:
            page.quit()


if __name__ == "__main__":
    main([test_sites])

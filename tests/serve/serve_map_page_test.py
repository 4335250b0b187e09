"""The map of `q7est serve --dem` in a real headless Chromium: the map shows
its tiles and the regions, a click at the pixel of a known point draws its
basin and shows the row `q7est basin --at` writes for the point clicked, the
typed coordinates do the same, and screenshots at 1280 and 390 pixels are
saved into the build folder.

    serve_map_page_test.py Q7EST_BINARY SOURCE_DIR BUILD_DIR
"""
import csv
import io
import os
import re
import sys
import tempfile

from osgeo import osr
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from serve_map_test import basin_command, map_server, utm, wgs84  # noqa: E402
from serve_page_test import browser  # noqa: E402
from serve_support import check, main  # noqa: E402

BUILD = sys.argv[3] if len(sys.argv) > 3 else "."


def command_row(binary, x, y):
    done = basin_command(binary, "--at", "%s,%s" % (x, y))
    check(done.returncode == 0, done.stderr)
    return next(csv.DictReader(io.StringIO(done.stdout)))


def shown(page):
    """The figures' and the estimates' tables as the page shows them."""
    figures = {tr.find_element(By.TAG_NAME, "th").text: tr.find_element(By.TAG_NAME, "td").text
               for tr in page.find_elements(By.CSS_SELECTOR, "#map-figures tbody tr")}
    estimates = [[cell.text for cell in tr.find_elements(By.CSS_SELECTOR, "th, td")]
                 for tr in page.find_elements(By.CSS_SELECTOR, "#map-estimates tbody tr")]
    return figures, estimates


def check_against(page, row):
    figures, estimates = shown(page)
    check(figures["Point"] == "%s, %s" % (row["x"], row["y"]), figures)
    lon, lat, _ = osr.CoordinateTransformation(utm(), wgs84()).TransformPoint(float(row["outlet_x"]),
                                                                              float(row["outlet_y"]))
    check(figures["Outlet"] == "%s, %s (moved %s); longitude %.6f, latitude %.6f" %
          (row["outlet_x"], row["outlet_y"], row["snap_distance"], lon, lat), figures["Outlet"])
    check(figures["Drainage area"].startswith(row["area"] + " square miles (" + row["cells"] + " cells"), figures)
    check(figures["10-85 slope"].startswith(row["slope"] + " feet per mile"), figures)
    check(figures["Mean precipitation"].startswith(row["precip"] + " inches"), figures)
    check(figures["Region shares"] == ", ".join("region %d %s %%" % (r, row["pct_region%d" % r]) for r in (1, 2, 3)),
          figures)
    check(estimates == [["Q(7,2)", row["q72"], row["q72_lo"], row["q72_hi"]],
                        ["Q(7,10)", row["q710"], row["q710_lo"], row["q710_hi"]]], (estimates, row))
    note = row["note"] if row["status"] == "ok" else "; ".join(t for t in (row["status"], row["note"]) if t)
    check(page.find_element(By.ID, "map-note").text == note, (page.find_element(By.ID, "map-note").text, note))
    # The page's estimate panel shows the same row, with its picture.
    panel = [[td.text for td in page.find_element(By.ID, r).find_elements(By.TAG_NAME, "td")]
             for r in ("row-q72", "row-q710")]
    check(panel == [e[1:] for e in estimates], (panel, estimates))
    check(page.find_element(By.ID, "picture").is_displayed(), "no picture of the intervals")
    drawn = page.find_elements(By.CSS_SELECTOR, ".leaflet-overlay-pane path")
    check(len(drawn) >= 3, "the outline, the path and the snap line: %d paths" % len(drawn))


def wait_for_basin(page, wait, before):
    wait.until(lambda p: p.find_element(By.ID, "map-basin").is_displayed() and shown(p)[0].get("Point") != before)


def test_map_page(binary, source):
    with map_server(binary) as server, tempfile.TemporaryDirectory() as profile:
        page = browser(profile)
        try:
            wait = WebDriverWait(page, 20)
            page.set_window_size(1280, 1500)
            page.get(server.url)
            wait.until(lambda p: p.find_element(By.ID, "map-section").is_displayed())
            wait.until(lambda p: len(p.find_elements(By.CSS_SELECTOR, "img.leaflet-tile-loaded")) > 0)
            wait.until(lambda p: len(p.find_elements(By.CSS_SELECTOR, ".leaflet-tooltip")) == 2)
            labels = sorted(t.text for t in page.find_elements(By.CSS_SELECTOR, ".leaflet-tooltip"))
            check(labels == ["Region 1", "Region 3"], labels)

            # A click at the pixel of the valley's mouth.
            element = page.find_element(By.ID, "map")
            page.execute_script("arguments[0].scrollIntoView({block: 'center'})", element)
            point = page.execute_script("const p = q7estMap.latLngToContainerPoint([4094015, 504515]);"
                                        "return [p.x, p.y, arguments[0].clientWidth, arguments[0].clientHeight];",
                                        element)
            ActionChains(page).move_to_element_with_offset(element, int(point[0] - point[2] / 2),
                                                           int(point[1] - point[3] / 2)).click().perform()
            wait_for_basin(page, wait, None)
            # The cursor's coordinates, in the raster's system and in longitude
            # and latitude (interpolated: within 1e-5 degree of PROJ's).
            cursor = page.find_element(By.ID, "map-cursor").text
            lon, lat, _ = osr.CoordinateTransformation(utm(), wgs84()).TransformPoint(
                *[float(v) for v in re.match(r"x ([\d.]+), y ([\d.]+) ", cursor).groups()])
            shown_degrees = [float(v) for v in re.search(r"longitude (-?[\d.]+), latitude (-?[\d.]+)", cursor).groups()]
            check(abs(shown_degrees[0] - lon) < 1e-5 and abs(shown_degrees[1] - lat) < 1e-5, (cursor, lon, lat))
            scale = [line.text for line in page.find_elements(By.CSS_SELECTOR, ".map-scale-line")]
            check(len(scale) == 2 and scale[0].endswith(("m", "km")) and scale[1].endswith("mi"), scale)
            # Each bar as long on the map as it says: 30 m cells, 2^(1 - zoom) a pixel.
            metres_per_pixel = 30 * 2 ** (1 - page.execute_script("return q7estMap.getZoom()"))
            for line in page.find_elements(By.CSS_SELECTOR, ".map-scale-line"):
                number, unit = line.text.split()
                metres = float(number) * {"m": 1, "km": 1000, "mi": 1609.344}[unit]
                width = float(line.value_of_css_property("width")[:-2])
                check(abs(width - metres / metres_per_pixel) <= 1, (line.text, width, metres_per_pixel))
            clicked = shown(page)[0]["Point"].split(", ")
            check(abs(float(clicked[0]) - 504515) < 30 and abs(float(clicked[1]) - 4094015) < 30, clicked)
            check_against(page, command_row(binary, *clicked))
            page.save_screenshot(os.path.join(BUILD, "serve-map.png"))

            # Typed coordinates, for the keyboard and for exact points.
            before = shown(page)[0]["Point"]
            page.find_element(By.ID, "map-point").send_keys("504470,4096010\n")
            wait_for_basin(page, wait, before)
            check_against(page, command_row(binary, "504470", "4096010"))

            # A phone's width: nothing wider than the window.
            page.set_window_size(390, 900)
            width = page.execute_script("return [document.documentElement.scrollWidth, window.innerWidth]")
            check(width[0] <= width[1], "the page is wider than the window: %s" % width)
            page.execute_script("document.getElementById('map-section').scrollIntoView()")
            page.save_screenshot(os.path.join(BUILD, "serve-map-narrow.png"))

            errors = [entry for entry in page.get_log("browser") if entry["level"] == "SEVERE"]
            check(errors == [], "browser errors: %s" % errors)
        finally:
            page.quit()


if __name__ == "__main__":
    main([test_map_page])

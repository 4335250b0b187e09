"""The page of `q7est serve` in a real headless Chromium, driven by Selenium:
a site of each region typed into the form and its table checked against
`q7est batch` (the report's digits, every digit a hover or a click away), a
refusal named beside its field, a CSV file uploaded and its table checked
(the status and note after the site id, refused rows marked, columns of
other names, the decimal comma), the picture of a value not estimated and of
a zero flow, the page at a phone's width, and screenshots at 1280 and 390
pixels saved into the build folder.

    serve_page_test.py Q7EST_BINARY SOURCE_DIR BUILD_DIR

Chromium and its driver are found on PATH (chromium, chromedriver), or named
by Q7EST_CHROMIUM and Q7EST_CHROMEDRIVER.
"""
import contextlib
import csv
import decimal
import io
import json
import os
import re
import shutil
import struct
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

from serve_support import Server, check, main, run_batch, sites_csv

BUILD = sys.argv[3] if len(sys.argv) > 3 else "."
RESULTS = ["q72", "q72_lo", "q72_hi", "q710", "q710_lo", "q710_hi"]


def browser(profile):
    chromium = os.environ.get("Q7EST_CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")
    driver = os.environ.get("Q7EST_CHROMEDRIVER") or shutil.which("chromedriver")
    check(chromium and driver, "chromium and chromedriver must be installed (or named by Q7EST_CHROMIUM, Q7EST_CHROMEDRIVER)")
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage",
                 "--user-data-dir=" + profile, "--window-size=1200,1500"):
        options.add_argument(flag)
    # Chromium's sandbox cannot start as root (a CI machine): only then without it.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    return webdriver.Chrome(service=Service(driver), options=options)


def raw_numbers(line):
    """The results of a JSON Lines row as the batch wrote their digits."""
    values = {}
    for name in RESULTS:
        match = re.search(r'"%s":([^,}]+)' % name, line)
        values[name] = match.group(1)
    return values


def report_digits(text):
    """The report's text of a result the batch wrote as `text`, by exact
    decimal arithmetic on the 32-bit value: one decimal, or three
    significant figures where one decimal shows a flow as 0.0."""
    if text == "null":
        return "—"
    exact = decimal.Decimal(struct.unpack("f", struct.pack("f", float(text)))[0])
    one = exact.quantize(decimal.Decimal("0.1"), rounding=decimal.ROUND_HALF_EVEN)
    if one != 0 or exact == 0:
        return str(one)
    figures = exact.quantize(decimal.Decimal(1).scaleb(exact.adjusted() - 2), rounding=decimal.ROUND_HALF_EVEN)
    return format(figures, "f")


def shown_order(header, site_column="site_id"):
    """The file's table's order of the batch's columns: the site id, the
    batch's status and note (its last but one and two), then the others."""
    first = [header.index(site_column), len(header) - 3, len(header) - 2]
    check(header[first[1]] == "status" and header[first[2]] == "note", header)
    return first + [i for i in range(len(header)) if i not in first]


def file_table(page):
    head = [th.get_attribute("textContent") for th in page.find_elements(By.CSS_SELECTOR, "#batch-table thead th")]
    body = [[td.get_attribute("textContent") for td in tr.find_elements(By.TAG_NAME, "td")]
            for tr in page.find_elements(By.CSS_SELECTOR, "#batch-table tbody tr")]
    return [head] + body


def upload(page, wait, path, columns="", decimal_comma=False):
    page.execute_script("document.getElementById('batch-table').hidden = true;"
                        "document.getElementById('batch-message').textContent = ''")
    field = page.find_element(By.ID, "batch-columns")
    field.clear()
    field.send_keys(columns)
    comma = page.find_element(By.ID, "batch-decimal-comma")
    if comma.is_selected() != decimal_comma:
        comma.click()
    page.find_element(By.ID, "batch-file").send_keys(path)
    page.find_element(By.ID, "batch-button").click()
    wait.until(lambda p: p.find_element(By.ID, "batch-table").is_displayed() or
               p.find_element(By.ID, "batch-message").text != "")


@contextlib.contextmanager
def opened_page(binary):
    """A server, and its page in a browser, ready."""
    with Server(binary) as server, tempfile.TemporaryDirectory() as profile:
        page = browser(profile)
        try:
            wait = WebDriverWait(page, 20)
            page.get(server.url)
            wait.until(lambda p: p.find_element(By.TAG_NAME, "body").get_attribute("data-ready") == "true")
            yield page, wait, profile
        finally:
            page.quit()


def table_cells(page):
    cells = []
    for row in ("row-q72", "row-q710"):
        cells += [td.text for td in page.find_element(By.ID, row).find_elements(By.TAG_NAME, "td")]
    return dict(zip(RESULTS, cells))


def fill(page, values):
    Select(page.find_element(By.ID, "region")).select_by_value(values.get("region", "3"))
    for name in ("site_id", "area", "slope", "precip", "pct_region1", "pct_region2", "pct_region3"):
        element = page.find_element(By.ID, name)
        if element.is_displayed():
            element.clear()
            if name in values:
                element.send_keys(values[name])


def submit_and_wait(page, wait, how="click"):
    before = page.find_element(By.ID, "result-title").text
    page.execute_script("document.getElementById('result-title').textContent = ''")
    if how == "click":
        page.find_element(By.ID, "estimate-button").click()
    else:
        page.find_element(By.ID, "area").send_keys(Keys.ENTER)
    wait.until(lambda p: p.find_element(By.ID, "result-title").text != "" or
               p.find_element(By.ID, "result-status").text != "")
    del before


def test_page(binary, source):
    sites = [
        {"site_id": "01-ROCK", "region": "1", "area": "360", "slope": "25.9", "precip": "60"},
        {"site_id": "02-ASH", "region": "2", "area": "100", "slope": "10", "precip": "60"},
        {"site_id": "KL-7", "region": "3", "area": "100", "slope": "10"},
        {"site_id": "SPLIT", "region": "", "area": "100", "slope": "10", "precip": "56",
         "pct_region1": "60", "pct_region3": "40"},
    ]
    with Server(binary) as server, tempfile.TemporaryDirectory() as profile:
        page = browser(profile)
        try:
            wait = WebDriverWait(page, 20)
            page.get(server.url)
            wait.until(lambda p: p.find_element(By.TAG_NAME, "body").get_attribute("data-ready") == "true")
            check(page.title.startswith("q7est"), page.title)

            # Every control has a label; the fields of region 3 hide the precipitation index.
            unlabelled = page.execute_script(
                "return [...document.querySelectorAll('input, select')].filter(e => e.labels.length === 0).map(e => e.id)")
            check(unlabelled == [], "inputs without a label: %s" % unlabelled)
            check(not page.find_element(By.ID, "precip").is_displayed(), "precip shown for region 3")
            check("3.7 to 510 square miles" in page.find_element(By.ID, "area-hint").text,
                  page.find_element(By.ID, "area-hint").text)

            for site in sites:
                header = "site_id,region,area,slope,precip" + (",pct_region1,pct_region2,pct_region3" if "pct_region1" in site else "")
                row = [site.get(n, "") for n in header.split(",")]
                line = run_batch(binary, sites_csv([row], header), "--format", "jsonl").decode()
                fill(page, site)
                submit_and_wait(page, wait, "enter" if site["region"] == "2" else "click")
                want = raw_numbers(line)
                got = table_cells(page)
                report = {name: report_digits(text) for name, text in want.items()}
                check(got == report, "%s: the table %s, the report's digits %s" % (site["site_id"], got, report))
                titles = [td.get_attribute("title") for row in ("row-q72", "row-q710")
                          for td in page.find_element(By.ID, row).find_elements(By.TAG_NAME, "td")]
                check(titles == ["every digit: " + want[n] if report[n] != want[n] else None for n in RESULTS],
                      "%s: the titles %s" % (site["site_id"], titles))
                toggle = page.find_element(By.ID, "every-digit")
                toggle.click()
                got = table_cells(page)
                check(got == want, "%s: every digit %s, the batch %s" % (site["site_id"], got, want))
                check(toggle.get_attribute("aria-pressed") == "true", "the switch is not pressed")
                toggle.click()
                check(table_cells(page) == report, "the report's digits not back")
                note = json.loads(line)["note"]
                check(page.find_element(By.ID, "result-note").text == note, (site, note))
                check(page.find_element(By.ID, "picture").is_displayed(), "no picture")
                bars = page.find_elements(By.CSS_SELECTOR, "#picture-svg svg line.bar")
                check(len(bars) == 2, "two intervals, got %d" % len(bars))
            page.save_screenshot(os.path.join(BUILD, "serve-page-estimate.png"))

            # A refusal by the rules, named beside its field, and a value that is no number.
            fill(page, {"site_id": "03-BIG", "region": "3", "area": "900", "slope": "10"})
            submit_and_wait(page, wait)
            status = json.loads(run_batch(binary, sites_csv([["03-BIG", "3", "900", "10", ""]]), "--format", "jsonl"))["status"]
            check(page.find_element(By.ID, "area-message").text == status, page.find_element(By.ID, "area-message").text)
            check(page.find_element(By.ID, "area").get_attribute("aria-invalid") == "true", "area not marked")
            check(page.find_element(By.ID, "slope-message").text == "", "slope named")
            check(not page.find_element(By.ID, "result-table").is_displayed(), "a table for a refused site")
            fill(page, {"region": "2", "area": "100", "slope": "abc", "precip": "60"})
            submit_and_wait(page, wait)
            check(page.find_element(By.ID, "slope-message").text == 'slope: "abc" is not a number',
                  page.find_element(By.ID, "slope-message").text)
            check(page.switch_to.active_element.get_attribute("id") == "slope", "the refused field has the focus")

            # A CSV file: its rows as the batch's table, and a download.
            sites_file = os.path.abspath(os.path.join(source, "examples", "sites.csv"))
            want = list(csv.reader(io.StringIO(run_batch(binary, open(sites_file, "rb").read()).decode())))
            page.find_element(By.ID, "batch-file").send_keys(sites_file)
            page.find_element(By.ID, "batch-button").click()
            wait.until(lambda p: p.find_element(By.ID, "batch-table").is_displayed())
            order = shown_order(want[0])
            shown = [[record[i] for i in order] for record in want]
            check(file_table(page) == shown, "the file's table differs from the batch:\n%s\n%s" % (file_table(page), shown))
            marked = [tr.get_attribute("class") == "refused-row"
                      for tr in page.find_elements(By.CSS_SELECTOR, "#batch-table tbody tr")]
            check(marked == [record[-3] not in ("ok", "extrapolated") for record in want[1:]], marked)
            link = page.find_element(By.ID, "batch-download")
            check(link.is_displayed() and link.get_attribute("href").startswith("blob:"), link.get_attribute("href"))
            check("8 rows, 6 estimated, 2 refused" in page.find_element(By.ID, "batch-summary").text,
                  page.find_element(By.ID, "batch-summary").text)
            downloads = os.path.join(profile, "downloads")
            os.mkdir(downloads)
            page.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
            link.click()
            saved = os.path.join(downloads, "sites-estimates.csv")
            wait.until(lambda p: os.path.exists(saved) and os.path.getsize(saved) > 0)
            downloaded = open(saved, encoding="utf-8").read()
            check(list(csv.reader(io.StringIO(downloaded))) == want, "the download differs from the batch")

            # A file the batch cannot use: its error, and no table.
            bad = os.path.join(profile, "bad.csv")
            with open(bad, "w") as f:
                f.write("site,region,area,slope,precip\nA,3,100,10,\n")
            page.find_element(By.ID, "batch-file").send_keys(bad)
            page.find_element(By.ID, "batch-button").click()
            wait.until(lambda p: p.find_element(By.ID, "batch-message").text != "")
            check(page.find_element(By.ID, "batch-message").text == 'bad.csv: line 1: the header lacks the column site_id; it has the columns "site", "region", "area", "slope", "precip"',
                  page.find_element(By.ID, "batch-message").text)

            # The screenshot of the README: an estimate and a file's table.
            fill(page, sites[2])
            submit_and_wait(page, wait)
            page.find_element(By.ID, "batch-file").send_keys(sites_file)
            page.find_element(By.ID, "batch-button").click()
            wait.until(lambda p: p.find_element(By.ID, "batch-message").text == "" and
                       p.find_element(By.ID, "batch-table").is_displayed())
            page.set_window_size(1280, 1500)
            # The status and the note in sight beside the site id, without scrolling.
            wrap = page.find_element(By.CSS_SELECTOR, "#batch-table").find_element(By.XPATH, "..")
            for th in page.find_elements(By.CSS_SELECTOR, "#batch-table thead th")[:3]:
                right = page.execute_script("return arguments[0].getBoundingClientRect().right - "
                                            "arguments[1].getBoundingClientRect().right", th, wrap)
                check(right <= 0, "%s is out of sight by %s px" % (th.text, right))
            height = page.execute_script("return document.documentElement.scrollHeight")
            page.set_window_size(1280, height + 40)
            page.save_screenshot(os.path.join(BUILD, "serve-page.png"))

            # A phone's width: one column, nothing wider than the window.
            page.set_window_size(390, 900)
            width = page.execute_script("return [document.documentElement.scrollWidth, window.innerWidth]")
            check(width[0] <= width[1], "the page is wider than the window: %s" % width)
            check_in_sight(page)
            page.find_element(By.ID, "every-digit").click()
            check_in_sight(page)
            page.find_element(By.ID, "every-digit").click()
            height = page.execute_script("return document.documentElement.scrollHeight")
            page.set_window_size(390, height + 40)
            page.save_screenshot(os.path.join(BUILD, "serve-page-narrow.png"))

            # The keyboard alone: Tab from the site id reaches the region, Enter in a field estimates.
            page.set_window_size(1200, 1500)
            page.find_element(By.ID, "site_id").click()
            page.switch_to.active_element.send_keys(Keys.TAB)
            check(page.switch_to.active_element.get_attribute("id") == "region", page.switch_to.active_element.get_attribute("id"))

            # Nothing the page did broke its own policy or failed.
            errors = [entry for entry in page.get_log("browser") if entry["level"] == "SEVERE"]
            unexpected = [e for e in errors if "/api/v1/estimate" not in e["message"] and "/api/v1/batch" not in e["message"]]
            check(unexpected == [], "browser errors: %s" % unexpected)
        finally:
            page.quit()


# At a phone's width: every cell of both tables, and the caption, inside the
# window and not cut by a scrolling box; the picture's text at least 11 px
# as shown.
IN_SIGHT = """
const width = window.innerWidth, faults = [];
for (const cell of document.querySelectorAll('#result-table th, #result-table td, #result-table caption, #batch-table td')) {
  const box = cell.getBoundingClientRect();
  if (box.width === 0) continue;
  if (box.left < 0 || box.right > width + 0.5) faults.push(cell.textContent + ' at ' + box.left + '..' + box.right);
  if (cell.scrollWidth > cell.clientWidth + 1) faults.push(cell.textContent + ' cut');
}
for (const wrap of document.querySelectorAll('.table-wrap')) {
  if (wrap.scrollWidth > wrap.clientWidth + 1) faults.push('a table scrolls: ' + wrap.scrollWidth + ' > ' + wrap.clientWidth);
}
const svg = document.querySelector('#picture-svg svg');
const scale = svg.getBoundingClientRect().width / svg.viewBox.baseVal.width;
for (const text of svg.querySelectorAll('text')) {
  const size = parseFloat(getComputedStyle(text).fontSize) * scale;
  if (size < 11) faults.push('"' + text.textContent + '" at ' + size.toFixed(1) + ' px');
}
return faults;
"""


def check_in_sight(page):
    check(page.find_element(By.ID, "batch-table").is_displayed() and page.find_element(By.ID, "picture").is_displayed(),
          "both tables and the picture must be shown")
    faults = page.execute_script(IN_SIGHT)
    check(faults == [], "at %d px: %s" % (page.execute_script("return window.innerWidth"), faults))


def picture_texts(page):
    return [t.get_attribute("textContent") for t in page.find_elements(By.CSS_SELECTOR, "#picture-svg svg text")]


def test_picture_of_values_not_on_a_log_axis(binary, source):
    """Region 2's Q(7,10) for a slope given as 99 is not estimated: written
    so, never drawn as a flow nor called a zero flow. Region 1's zero flow is
    a mark at the axis's left end labelled 0, its interval running to it."""
    with opened_page(binary) as (page, wait, _):
        fill(page, {"site_id": "02-FLAT", "region": "2", "area": "10", "slope": "99", "precip": "55"})
        submit_and_wait(page, wait)
        texts = picture_texts(page)
        check("Q(7,10) not estimated" in texts, texts)
        check(not any("zero" in t for t in texts), texts)
        check(len(page.find_elements(By.CSS_SELECTOR, "#picture-svg svg line.bar")) == 1, "one interval, Q(7,2)'s")
        check(len(page.find_elements(By.CSS_SELECTOR, "#picture-svg svg circle.dot")) == 1, "one estimate, Q(7,2)'s")
        check(page.find_elements(By.CSS_SELECTOR, "#picture-svg svg polygon") == [], "a zero flow drawn")
        check([td.text for td in page.find_element(By.ID, "row-q710").find_elements(By.TAG_NAME, "td")] == ["—"] * 3,
              "Q(7,10)'s row")

        # Region 1, area 30, slope 5, precip 57: Q(7,10) and its limits are zero.
        fill(page, {"site_id": "01-DRY", "region": "1", "area": "30", "slope": "5", "precip": "57"})
        submit_and_wait(page, wait)
        texts = picture_texts(page)
        check(not any("not estimated" in t for t in texts), texts)
        zero = page.find_elements(By.CSS_SELECTOR, "#picture-svg svg polygon.zero")
        check(len(zero) == 1 and zero[0].get_attribute("textContent") == "Q(7,10) 0.0 (0.0 to 0.0)",
              [z.get_attribute("textContent") for z in zero])
        check("0" in texts, texts)
        axis_left = float(page.find_element(By.CSS_SELECTOR, "#picture-svg svg line.axis").get_attribute("x1"))
        check(zero[0].get_attribute("points").startswith("%g," % axis_left), zero[0].get_attribute("points"))


def test_small_flows_in_three_figures(binary, source):
    """Where one decimal shows a flow as 0.0, the table shows three
    significant figures: region 3, area 3.7, slope 3.8 (its values by hand
    from the batch's 0.030777706, 0.0049651354, ...)."""
    with opened_page(binary) as (page, wait, _):
        fill(page, {"site_id": "03-LOW", "region": "3", "area": "3.7", "slope": "3.8"})
        submit_and_wait(page, wait)
        want = {"q72": "0.0308", "q72_lo": "0.00497", "q72_hi": "0.2",
                "q710": "0.00276", "q710_lo": "0.000178", "q710_hi": "0.0374"}
        check(table_cells(page) == want, table_cells(page))
        cell = page.find_element(By.ID, "row-q710").find_elements(By.TAG_NAME, "td")[1]
        check(cell.get_attribute("title") == "every digit: 0.00017815427", cell.get_attribute("title"))


def test_upload_takes_columns_of_other_names_and_the_decimal_comma(binary, source):
    with opened_page(binary) as (page, wait, profile):
        # Columns of other names, as --column ROLE=NAME: the site id's column first.
        named = os.path.join(profile, "named.csv")
        data = b"Station,region,DA_SQMI,slope,precip\nA,3,100,10,\nB,2,10,99,55\nC,3,900,10,\n"
        open(named, "wb").write(data)
        want = list(csv.reader(io.StringIO(run_batch(binary, data, "--column", "site_id=Station",
                                                     "--column", "area=DA_SQMI").decode())))
        upload(page, wait, named, "site_id=Station, area=DA_SQMI")
        check(page.find_element(By.ID, "batch-message").text == "", page.find_element(By.ID, "batch-message").text)
        order = shown_order(want[0], "Station")
        check(file_table(page) == [[r[i] for i in order] for r in want], "%s\n%s" % (file_table(page), want))
        check(file_table(page)[0][:3] == ["Station", "status", "note"], file_table(page)[0])

        # The decimal comma: fields split at ';' and numbers read and written with a comma.
        comma = os.path.join(profile, "comma.csv")
        data = b"site_id;region;area;slope;precip\nA;2;10,5;9;55\nB;3;100.5;10;\n"
        open(comma, "wb").write(data)
        want = list(csv.reader(io.StringIO(run_batch(binary, data, "--decimal-comma").decode()), delimiter=";"))
        check(want[1][5].startswith("1,") and want[2][-3].startswith("area"), want)
        upload(page, wait, comma, decimal_comma=True)
        check(Select(page.find_element(By.ID, "batch-delimiter")).first_selected_option.get_attribute("value") == ";",
              "the delimiter stays a comma")
        order = shown_order(want[0])
        check(file_table(page) == [[r[i] for i in order] for r in want], "%s\n%s" % (file_table(page), want))


if __name__ == "__main__":
    main([test_page, test_picture_of_values_not_on_a_log_axis, test_small_flows_in_three_figures,
          test_upload_takes_columns_of_other_names_and_the_decimal_comma])

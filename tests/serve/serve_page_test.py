"""The page of `q7est serve` in a real headless Chromium, driven by Selenium:
a site of each region typed into the form and its table checked against
`q7est batch`, a refusal named beside its field, a CSV file uploaded and its
table checked, the page at a phone's width, and a screenshot saved into the
build folder.

    serve_page_test.py Q7EST_BINARY SOURCE_DIR BUILD_DIR

Chromium and its driver are found on PATH (chromium, chromedriver), or named
by Q7EST_CHROMIUM and Q7EST_CHROMEDRIVER.
"""
import csv
import io
import json
import os
import re
import shutil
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
                got = table_cells(page)
                want = raw_numbers(line)
                check(got == want, "%s: the table %s, the batch %s" % (site["site_id"], got, want))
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
            head = [th.text for th in page.find_elements(By.CSS_SELECTOR, "#batch-table thead th")]
            body = [[td.get_attribute("textContent") for td in tr.find_elements(By.TAG_NAME, "td")]
                    for tr in page.find_elements(By.CSS_SELECTOR, "#batch-table tbody tr")]
            check([head] + body == want, "the file's table differs from the batch:\n%s\n%s" % ([head] + body, want))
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
            height = page.execute_script("return document.documentElement.scrollHeight")
            page.set_window_size(1200, height + 40)
            page.save_screenshot(os.path.join(BUILD, "serve-page.png"))

            # A phone's width: one column, nothing wider than the window.
            page.set_window_size(380, 900)
            width = page.execute_script("return [document.documentElement.scrollWidth, window.innerWidth]")
            check(width[0] <= width[1], "the page is wider than the window: %s" % width)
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


if __name__ == "__main__":
    main([test_page])

#!/usr/bin/env python3
"""The instrument's page in headless Chromium: the headless program serves it
on loopback while the emulator measures. Checks what a user sees and what the
server refuses, and takes screenshots at a desk's and a phone's width in both
languages."""
import argparse, base64, csv, hashlib, os, signal, socket, subprocess, sys, tempfile, time, urllib.error, urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.support.ui import WebDriverWait

SERIAL = "4242"
USER, PASSWORD = "anna", "correct horse battery"
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def password_line(user, password, iterations=2000):
    # Made here with Python's own PBKDF2: the program must accept it.
    salt = os.urandom(16)
    digest = hashlib.pbkdf2_hmac("sha256", password.encode(), salt, iterations, 32)
    return f"{user}:pbkdf2-sha256:{iterations}:{base64.b64encode(salt).decode()}:{base64.b64encode(digest).decode()}\n"


def http(url, data=None, headers=None):
    req = urllib.request.Request(url, data=data, headers=headers or {})
    try:
        with urllib.request.urlopen(req, timeout=10) as r:
            return r.status, r.read()
    except urllib.error.HTTPError as e:
        return e.code, e.read()


# Chromium keeps a config folder under HOME whatever profile it is given:
# the browser and its driver get a home of their own, never the user's.
_browser_home = tempfile.TemporaryDirectory(prefix="qvt-browser-home-")


def browser(width, height, language=None):
    o = Options()
    o.add_argument("--headless=new")
    o.add_argument("--no-sandbox")
    o.add_argument("--disable-gpu")
    o.add_argument("--disable-dev-shm-usage")
    o.add_argument(f"--window-size={width},{height}")
    if language:
        o.add_argument(f"--lang={language}")
        o.add_experimental_option("prefs", {"intl.accept_languages": language})
    home = _browser_home.name
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"))
    return webdriver.Chrome(options=o, service=Service(env=env))


def shoot(driver, path):
    # The whole page, however long it is at this width.
    height = driver.execute_script("return document.documentElement.scrollHeight")
    width = driver.execute_script("return window.innerWidth")
    driver.set_window_size(max(width, 390), min(max(height + 140, 600), 6000))
    time.sleep(0.3)
    driver.save_screenshot(path)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--app", required=True)
    ap.add_argument("--sim", required=True)
    ap.add_argument("--screenshots", required=True)
    a = ap.parse_args()
    os.makedirs(a.screenshots, exist_ok=True)
    work = tempfile.TemporaryDirectory()
    data = os.path.join(work.name, "data")
    os.makedirs(data)
    # An earlier log: kept under a dated name at the connect, then downloaded.
    earlier = b"1\t12:00:00\t1\t2\t3\tearlier run\r\n" + bytes(range(256)) + b"\r\n"
    with open(os.path.join(data, "jrt1.txt"), "wb") as f:
        f.write(earlier)
    with open(os.path.join(work.name, "schedule.txt"), "w") as f:
        f.write("0 -20 30\n120 25 30\n")  # a steady climb: every reading differs
    with open(os.path.join(work.name, "users"), "w") as f:
        f.write("# web users\n" + password_line(USER, PASSWORD))
    with open(os.path.join(work.name, "alarms.ini"), "w") as f:
        f.write("[rule dew-any]\nquantity = dew_point_c\ncondition = above\nlimit = -100\ndelay = 0\nlevel = alarm\n")

    sim = subprocess.Popen([a.sim, "--serial", SERIAL, "--schedule", os.path.join(work.name, "schedule.txt")],
                           stdout=subprocess.PIPE, text=True)
    device = sim.stdout.readline().strip()
    if not device:
        print("FAIL the emulator did not start", file=sys.stderr)
        return 1
    port = free_port()
    base = f"http://127.0.0.1:{port}"
    env = dict(os.environ, HOME=work.name)
    app = subprocess.Popen([a.app, "--port", device, "--data-dir", data, "--http", f"127.0.0.1:{port}",
                            "--http-password-file", os.path.join(work.name, "users"),
                            "--alarms", os.path.join(work.name, "alarms.ini")], env=env)
    drivers = []
    try:
        deadline = time.time() + 20
        while time.time() < deadline:
            try:
                status, body = http(base + "/api/state")
                if status == 200 and b'"reading":{' in body:
                    break
            except OSError:
                pass
            time.sleep(0.2)
        # The page says what it is before any script runs.
        status, html = http(base + "/", headers={"Accept-Language": "pl"})
        check(status == 200 and f"<title>QVT {SERIAL}".encode() in html and f'<h1 id="title">QVT {SERIAL}</h1>'.encode() in html,
              "the server writes the serial in the title and the first heading")

        d = browser(1280, 1000, "pl")
        drivers.append(d)
        wait = WebDriverWait(d, 10, ignored_exceptions=(StaleElementReferenceException,))
        d.get(base + "/")
        check(SERIAL in d.title and SERIAL in d.find_element(By.TAG_NAME, "h1").text, "the page shows the emulator's serial")
        check(d.find_element(By.TAG_NAME, "html").get_attribute("lang") == "pl", "Polish by default")
        dew = lambda: d.find_element(By.CSS_SELECTOR, "#q-dew_point_c .number").text
        wait.until(lambda _: dew() not in ("", "—"))
        first = dew()
        t0 = time.time()
        changed = False
        while time.time() - t0 < 2.0:
            if dew() != first:
                changed = True
                break
            time.sleep(0.05)
        check(changed, f"the live dew point changes within 2 s (from {first} to {dew()})")
        check(d.find_element(By.ID, "state").get_attribute("data-state") == "measuring", "the state says measuring")

        d.find_element(By.CSS_SELECTOR, "button[data-span=week]").click()
        wait.until(lambda _: d.find_element(By.ID, "chart").get_attribute("data-points") not in (None, "", "0"))
        check(len(d.find_elements(By.CSS_SELECTOR, "#chart canvas")) == 1, "the week chart draws on a canvas")
        points = int(d.find_element(By.ID, "chart").get_attribute("data-points"))
        check(points > 0, f"the week chart has data points ({points})")
        # Drag across the last part of the week: the chart shows that part, with data.
        span_of = lambda: d.execute_script("return window.qvtChart.scales.x.max - window.qvtChart.scales.x.min")
        over = d.find_element(By.CSS_SELECTOR, "#chart .u-over")
        half = over.size["width"] // 2
        ActionChains(d).move_to_element_with_offset(over, half - 40, 0).click_and_hold() \
            .move_by_offset(39, 0).release().perform()  # to the right edge: up to now
        WebDriverWait(d, 5, ignored_exceptions=(StaleElementReferenceException,)).until(lambda _: span_of() < 86400)
        wait.until(lambda _: d.find_element(By.ID, "chart").get_attribute("data-points") not in (None, "", "0"))
        check(True, f"a drag zooms the week to {span_of() / 3600:.1f} h, with data")
        ActionChains(d).double_click(over).perform()
        try:
            WebDriverWait(d, 5, ignored_exceptions=(StaleElementReferenceException,)).until(lambda _: span_of() > 6 * 86400)
        except Exception:
            pass
        check(span_of() > 6 * 86400, f"a double-click goes back to the week ({span_of() / 3600:.1f} h)")
        status, week = http(base + "/api/history?span=week&width=300")
        check(status == 200 and week.count(b",") < 4 * 600 + 50, "a week at 300 pixels is at most two points a column")
        status, _ = http(base + "/api/history?span=year")
        check(status == 400, "an unknown span is refused")

        # Without a login: no files, no acknowledge.
        check(http(base + "/api/files")[0] == 401, "the list of files needs a login")
        check(http(base + "/download?i=0")[0] == 401, "a download needs a login")
        check(http(base + "/api/acknowledge", data=b"rule=dew-any&comment=x")[0] == 401, "acknowledge fails without a login")
        wait.until(lambda _: d.find_elements(By.CSS_SELECTOR, ".alarm[data-rule=dew-any]"))
        check(not d.find_elements(By.CSS_SELECTOR, ".alarm form.ack"), "no Acknowledge button before a login")

        # A wrong password is refused.
        d.find_element(By.ID, "login-user").send_keys(USER)
        d.find_element(By.ID, "login-password").send_keys("wrong password")
        d.find_element(By.ID, "login-submit").click()
        wait.until(lambda _: d.find_element(By.ID, "login-message").text.strip() != "")
        check("Błędny" in d.find_element(By.ID, "login-message").text, "a wrong password is refused, and the page says so")
        check(not d.find_elements(By.CSS_SELECTOR, "#files a.download"), "no files after a wrong password")
        shoot(d, os.path.join(a.screenshots, "desktop-pl-login-failed.png"))

        d.set_window_size(1280, 1000)
        d.get(base + "/")
        d.find_element(By.ID, "login-user").send_keys(USER)
        d.find_element(By.ID, "login-password").send_keys(PASSWORD)
        d.find_element(By.ID, "login-submit").click()
        wait.until(lambda _: d.find_elements(By.CSS_SELECTOR, "#files a.download"))
        check(USER in d.find_element(By.ID, "account").text, "logged in under the user's name")
        cookie = d.get_cookie("qvt_session")
        check(cookie is not None and cookie.get("httpOnly") and cookie.get("sameSite") == "Strict",
              "the session cookie is HttpOnly and SameSite=Strict")

        # A request with the cookie but without the page's token is refused.
        no_token = d.execute_async_script(
            "const done = arguments[arguments.length - 1]; fetch('/api/acknowledge', {method: 'POST', body: 'rule=dew-any'})"
            ".then(r => done(r.status)).catch(e => done(String(e)));")
        check(no_token == 403, f"acknowledge without the page's token is refused ({no_token})")

        links = {e.text: e.get_attribute("href") for e in d.find_elements(By.CSS_SELECTOR, "#files a.download")}
        kept = [n for n in links if n.startswith("jrt1.") and n != "jrt1.txt" and n.endswith(".txt")]
        check(len(kept) == 1 and "events.csv" in links and "jrt1.txt" in links, f"the list names the logs and events.csv ({sorted(links)})")
        if kept:
            got = d.execute_async_script(
                "const done = arguments[arguments.length - 1]; fetch(arguments[0]).then(r => r.arrayBuffer()).then(b => {"
                "let s = ''; for (const x of new Uint8Array(b)) s += String.fromCharCode(x); done(btoa(s)); })"
                ".catch(e => done('error ' + e));", links[kept[0]])
            check(base64.b64decode(got) == earlier, "a downloaded log matches the file byte for byte")
            stale = links[kept[0]].replace("csrf=", "csrf=0")
            check(http(stale)[0] == 401, "a download link without the browser's session is refused")

        row = wait.until(lambda _: d.find_element(By.CSS_SELECTOR, ".alarm[data-rule=dew-any]"))
        row.find_element(By.CSS_SELECTOR, "input[name=comment]").send_keys("seen from the web")
        row.find_element(By.CSS_SELECTOR, "form.ack button").click()
        wait.until(lambda _: "potwierdzony" in d.find_element(By.CSS_SELECTOR, ".alarm[data-rule=dew-any]").text)
        check(True, "acknowledge works after the login")
        d.execute_script("window.scrollTo(0, 0)")
        shoot(d, os.path.join(a.screenshots, "desktop-pl.png"))

        d.set_window_size(390, 844)
        d.get(base + "/")
        WebDriverWait(d, 10, ignored_exceptions=(StaleElementReferenceException,)).until(lambda _: d.find_element(By.ID, "chart").get_attribute("data-points") not in (None, "", "0"))
        overflow = d.execute_script("return document.documentElement.scrollWidth - window.innerWidth")
        check(overflow <= 0, f"nothing runs off a phone's screen ({overflow} px)")
        shoot(d, os.path.join(a.screenshots, "phone-pl.png"))

        # The switch: English, remembered.
        d.set_window_size(1280, 1000)
        d.get(base + "/?lang=en")
        d.get(base + "/")
        check(d.find_element(By.TAG_NAME, "html").get_attribute("lang") == "en", "the language switch is remembered")
        WebDriverWait(d, 10, ignored_exceptions=(StaleElementReferenceException,)).until(lambda _: d.find_element(By.ID, "chart").get_attribute("data-points") not in (None, "", "0"))
        shoot(d, os.path.join(a.screenshots, "desktop-en.png"))
        d.set_window_size(390, 844)
        d.get(base + "/")
        WebDriverWait(d, 10, ignored_exceptions=(StaleElementReferenceException,)).until(lambda _: d.find_element(By.ID, "chart").get_attribute("data-points") not in (None, "", "0"))
        shoot(d, os.path.join(a.screenshots, "phone-en.png"))

        # A browser that asks for English gets it without the switch.
        e = browser(1280, 900, "en-US")
        drivers.append(e)
        e.get(base + "/")
        check(e.find_element(By.TAG_NAME, "html").get_attribute("lang") == "en" and "Hygrometer" in e.title,
              "English for a browser that asks for it")
    finally:
        for d in drivers:
            d.quit()
        app.send_signal(signal.SIGTERM)
        try:
            app.wait(15)
        except subprocess.TimeoutExpired:
            app.kill()
        sim.terminate()
        sim.wait(5)

    with open(os.path.join(data, "events.csv"), newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    names = [(r[1], r[3]) for r in rows[1:]]
    has = lambda name, *parts: any(n == name and all(p in det for p in parts) for n, det in names)
    check(has("web-login-failed", f"user={USER}", "remote=127.0.0.1"), "the failed login is an event with the remote address")
    check(has("web-login", f"user={USER}", "remote=127.0.0.1"), "the login is an event with the remote address")
    check(has("web-acknowledge", "rule=dew-any", f"who={USER}", "remote=127.0.0.1"), "the acknowledge is an event with the remote address")
    check(has("alarm-acknowledged", "dew-any", USER, "seen from the web"), "the alarm's record names the web user and the comment")
    check(app.returncode == 0, f"the program stopped cleanly ({app.returncode})")
    print(f"screenshots in {a.screenshots}")
    if failures:
        print(f"{len(failures)} check(s) failed", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

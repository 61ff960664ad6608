#!/usr/bin/env python3
"""The site page in headless Chromium: a local broker, one real instance
(the emulator measured by the headless program, publishing with --mqtt and
serving its own page) and a few fake instruments published with
mosquitto_pub; the site instance shows them all, trouble first, and a tile's
link opens the instrument's own page. Screenshots at a desk's and a phone's
width in both languages."""
import argparse, json, os, shutil, signal, subprocess, sys, tempfile, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_test import browser, check, failures, free_port, http, shoot  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.common.exceptions import StaleElementReferenceException  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

SERIAL = "4343"


def pub(port, topic, payload, retain=True):
    subprocess.run(["mosquitto_pub", "-p", str(port), "-q", "1", "-t", topic, "-m", payload] + (["-r"] if retain else []),
                   check=True, timeout=10)


def fake(port, serial, status, dew, alarm=None, url=True):
    pub(port, f"qvt/{serial}/status", status)
    pub(port, f"qvt/{serial}/reading", json.dumps({"serial": serial, "dew_point_c": dew, "ambient_temperature_c": 21.4,
                                                   "relative_humidity_pct": 38.2}))
    device = {"name": f"QVT10 {serial}", "model": "QVT10"}
    if url:
        device["configuration_url"] = f"http://lab-{serial}.example:8080/"
    pub(port, f"homeassistant/sensor/qvt10_{serial}/dew_point_c/config", json.dumps({"name": "Dew point", "device": device}))
    if alarm:
        pub(port, f"qvt/{serial}/alarm", json.dumps({"worst": alarm[1], "alarms": {alarm[0]: {
            "state": "raised", "active": True, "acknowledged": False, "level": alarm[1], "limit": alarm[2]}}}))


# Read in one script: tiles are drawn anew when they change, so a held element goes stale.
TILES_JS = """return [...document.querySelectorAll('.tile')].map(t => ({serial: t.dataset.serial, cls: t.className,
  text: t.innerText, dew: (t.querySelector('dd') || {}).textContent, state: t.querySelector('.state').className,
  href: (t.querySelector('a.open') || {}).href}));"""


def stop(p):
    p.send_signal(signal.SIGTERM)
    try:
        p.wait(15)
    except subprocess.TimeoutExpired:
        p.kill()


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
    env = dict(os.environ, HOME=work.name)
    mosquitto = shutil.which("mosquitto") or "/usr/sbin/mosquitto"
    bport = free_port()
    broker = subprocess.Popen([mosquitto, "-p", str(bport)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    sim = subprocess.Popen([a.sim, "--serial", SERIAL], stdout=subprocess.PIPE, text=True)
    device = sim.stdout.readline().strip()
    iport, sport = free_port(), free_port()
    procs = [broker, sim]
    drivers = []
    try:
        time.sleep(0.5)
        inst = subprocess.Popen([a.app, "--port", device, "--data-dir", data, "--http", f"127.0.0.1:{iport}",
                                 "--mqtt", f"mqtt://127.0.0.1:{bport}"], env=env)
        procs.append(inst)
        site = subprocess.Popen([a.app, "--site", f"mqtt://127.0.0.1:{bport}", "--http", f"127.0.0.1:{sport}"], env=env)
        procs.append(site)
        fake(bport, 1001, "online", -4.13)
        fake(bport, 1002, "online", 3.87, ("dew-high", "alarm", "> 2"))
        fake(bport, 1003, "lost", 1.02, url=False)
        fake(bport, 1004, "online", 12.5, ("system:no-reply", "warning", "60 s without a reply"))
        for s in range(1005, 1013):
            fake(bport, s, "online", -10 + s % 7 * 1.7)

        base = f"http://127.0.0.1:{sport}"
        deadline = time.time() + 30
        table = {}
        while time.time() < deadline:
            try:
                status, body = http(base + "/api/site")
                table = json.loads(body) if status == 200 else {}
                real = [i for i in table.get("instruments", []) if str(i["serial"]) == SERIAL]
                if len(table.get("instruments", [])) == 13 and real and real[0]["url"] and real[0]["values"]:
                    break
            except OSError:
                pass
            time.sleep(0.3)
        order = [i["serial"] for i in table.get("instruments", [])]
        check(order[:3] == [1002, 1004, 1003], f"trouble first: alarm, warning, lost ({order[:4]})")

        d = browser(1280, 900, "pl")
        drivers.append(d)
        wait = WebDriverWait(d, 15, ignored_exceptions=(StaleElementReferenceException,))
        d.get(base + "/")
        tiles = lambda: d.execute_script(TILES_JS)
        wait.until(lambda _: len(tiles()) == 13)
        t = tiles()
        check([x["serial"] for x in t[:3]] == ["1002", "1004", "1003"], "the tiles in the table's order")
        check("dew-high" in t[0]["text"] and "lvl-alarm" in t[0]["cls"], "the alarm tile shows its alarm")
        mine = lambda: next(x for x in tiles() if x["serial"] == SERIAL)
        link = mine()["href"]
        check(link == f"http://127.0.0.1:{iport}/", f"the real instrument's tile links to its own page ({link})")
        first = mine()["dew"]
        changed = False
        t0 = time.time()
        while time.time() - t0 < 5:
            if mine()["dew"] != first:
                changed = True
                break
            time.sleep(0.1)
        check(changed and "°C" in mine()["dew"], f"the real instrument's dew point changes live ({first} to {mine()['dew']})")
        # Several tiles changing in one message all change, and the page throws nothing.
        for s, v in ((1005, 5.55), (1008, 8.88), (1012, 2.22)):
            fake(bport, s, "online", v)
        dews = lambda: {x["serial"]: x["dew"] for x in tiles()}
        wait.until(lambda _: all(dews().get(str(s), "").startswith(v) for s, v in (("1005", "5.55"), ("1008", "8.88"), ("1012", "2.22"))))
        errors = [e["message"] for e in d.get_log("browser") if e["level"] == "SEVERE"]
        check(not errors, f"the page's script threw nothing while tiles changed ({errors[:2]})")
        shoot(d, os.path.join(a.screenshots, "site-desktop-pl.png"))
        d.set_window_size(390, 844)
        time.sleep(1.2)
        shoot(d, os.path.join(a.screenshots, "site-phone-pl.png"))
        d.set_window_size(1280, 900)
        d.get(base + "/?lang=en")
        wait.until(lambda _: len(tiles()) == 13)
        check("Dew point" in tiles()[0]["text"], "English on the switch")
        shoot(d, os.path.join(a.screenshots, "site-desktop-en.png"))
        d.set_window_size(390, 844)
        time.sleep(1.2)
        shoot(d, os.path.join(a.screenshots, "site-phone-en.png"))

        # A click opens the instrument's own page.
        d.set_window_size(1280, 900)
        d.execute_script(f'document.querySelector(\'.tile[data-serial="{SERIAL}"] a.open\').click()')
        wait.until(lambda _: SERIAL in d.title)
        check(d.current_url.startswith(f"http://127.0.0.1:{iport}/") and SERIAL in d.find_element(By.TAG_NAME, "h1").text,
              "the link opens the instrument's page")

        # The instance ends: its status says so and its tile moves up among the troubled.
        stop(inst)
        procs.remove(inst)
        d.get(base + "/")
        wait.until(lambda _: len(tiles()) == 13 and mine()["state"] == "state offline")
        order = [x["serial"] for x in tiles()]
        check(order[:4] == ["1002", "1004", "1003", SERIAL], f"the stopped instrument among those not measuring ({order[:5]})")
    finally:
        for d in drivers:
            d.quit()
        for p in reversed(procs):
            stop(p)
    print(f"screenshots in {a.screenshots}")
    if failures:
        print(f"{len(failures)} check(s) failed", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

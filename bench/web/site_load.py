#!/usr/bin/python3
"""The site page with many instruments: a local mosquitto, N simulated
instruments (plain MQTT 3.1.1 over sockets, one connection each) publishing
their retained status and discovery config once and a reading every second,
each at its own offset in the second; the site instance (--site) serves the
page to headless Chromium, which notes when each tile's dew point changes on
screen. The delay is from the publish to the tile showing that value.

  bench/web/site_load.py [--bin build/bin] [--instruments 100] [--seconds 60]
"""
import argparse, json, os, random, shutil, socket, statistics, subprocess, sys, tempfile, threading, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from benchtools import build_type, cpu_seconds, free_port  # noqa: E402

ap = argparse.ArgumentParser()
ap.add_argument("--bin", default="build/bin")
ap.add_argument("--instruments", type=int, default=100)
ap.add_argument("--seconds", type=int, default=60)
a = ap.parse_args()


def varint(n):
    out = b""
    while True:
        b, n = n % 128, n // 128
        out += bytes([b | (128 if n else 0)])
        if not n:
            return out


def string(b):
    return len(b).to_bytes(2, "big") + b


class Publisher:
    def __init__(self, port, serial):
        self.s = socket.create_connection(("127.0.0.1", port), timeout=10)
        body = string(b"MQTT") + bytes([4, 2]) + (120).to_bytes(2, "big") + string(f"sim-{serial}".encode())
        self.s.sendall(b"\x10" + varint(len(body)) + body)
        assert self.s.recv(4)[:2] == b"\x20\x02", "no CONNACK"

    def publish(self, topic, payload, retain=False):
        body = string(topic.encode()) + payload.encode()
        self.s.sendall(bytes([0x30 | (1 if retain else 0)]) + varint(len(body)) + body)


def dew(serial, k):
    return round(((k * 7 + serial) % 2000) / 100 - 10, 2)


work = tempfile.TemporaryDirectory()
bport, sport = free_port(), free_port()
broker = subprocess.Popen([shutil.which("mosquitto") or "/usr/sbin/mosquitto", "-p", str(bport)],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
time.sleep(0.5)
site = subprocess.Popen([os.path.join(a.bin, "qvt10d"), "--site", f"mqtt://127.0.0.1:{bport}", "--http", f"127.0.0.1:{sport}"],
                        stderr=subprocess.DEVNULL, env=dict(os.environ, HOME=work.name))
serials = list(range(2001, 2001 + a.instruments))
sent = {}  # (serial, "12.34") -> first publish time
stop = threading.Event()


def run(serial):
    p = Publisher(bport, serial)
    p.publish(f"qvt/{serial}/status", "online", retain=True)
    device = {"name": f"QVT10 {serial}", "model": "QVT10", "configuration_url": f"http://lab-{serial}.example:8080/"}
    p.publish(f"homeassistant/sensor/qvt10_{serial}/dew_point_c/config", json.dumps({"name": "Dew point", "device": device}),
              retain=True)
    time.sleep(random.random())
    k, t = 0, time.time()
    while not stop.is_set():
        v = dew(serial, k)
        sent.setdefault((serial, f"{v:.2f}"), time.time())
        p.publish(f"qvt/{serial}/reading", json.dumps({"serial": serial, "dew_point_c": v, "ambient_temperature_c": 21.4,
                                                       "relative_humidity_pct": 38.2, "time": time.strftime("%Y-%m-%dT%H:%M:%S%z")}))
        k += 1
        t += 1
        time.sleep(max(0, t - time.time()))


threads = [threading.Thread(target=run, args=(s,), daemon=True) for s in serials]
from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.options import Options  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402
try:
    for t in threads:
        t.start()
    time.sleep(3)
    o = Options()
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1600,1000"):
        o.add_argument(arg)
    d = webdriver.Chrome(options=o)
    d.get(f"http://127.0.0.1:{sport}/")
    WebDriverWait(d, 20).until(lambda _: d.execute_script("return document.querySelectorAll('.tile').length") >= a.instruments)
    d.execute_script("""window.seen = []; const last = {};
      const look = () => { const now = Date.now();
        for (const t of document.querySelectorAll('.tile')) { const dd = t.querySelector('dd'); if (!dd) continue;
          const v = dd.textContent; if (last[t.dataset.serial] !== v) { last[t.dataset.serial] = v; window.seen.push([+t.dataset.serial, v, now]); } } };
      look(); window.seen = [];
      new MutationObserver(look).observe(document.body, {childList: true, characterData: true, subtree: true});""")
    t0, c0 = time.time(), cpu_seconds(site.pid)
    time.sleep(a.seconds)
    t1, c1 = time.time(), cpu_seconds(site.pid)
    seen = d.execute_script("return window.seen")
    d.quit()
    delays, late = [], 0
    for serial, text, ms in seen:
        key = (serial, text.split(" ")[0])
        if key in sent and sent[key] > t0:
            delays.append(ms - sent[key] * 1000)
    delays.sort()
    per_tile = {}
    for serial, _, ms in seen:
        per_tile.setdefault(serial, []).append(ms)
    longest_quiet = max(max(b - x for x, b in zip(v, v[1:])) for v in per_tile.values() if len(v) > 1)
    print(json.dumps({"instruments": a.instruments, "seconds": a.seconds, "load": open("/proc/loadavg").read().split()[:3], "build": build_type(a.bin),
                      "tiles_that_changed": len(per_tile), "changes_matched": len(delays),
                      "delay_ms_median": round(statistics.median(delays)), "delay_ms_p95": round(delays[int(len(delays) * .95) - 1]),
                      "delay_ms_max": round(delays[-1]), "over_1_s": sum(x > 1000 for x in delays),
                      "longest_ms_without_change_on_a_tile": round(longest_quiet),
                      "site_cpu_pct_of_core": round(100 * (c1 - c0) / (t1 - t0), 2)}), flush=True)
finally:
    stop.set()
    site.terminate()
    site.wait(15)
    broker.terminate()

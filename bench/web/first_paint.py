#!/usr/bin/python3
"""First paint of the instrument's page and the week on screen, in headless
Chromium against bench_web --serve (a week of 1 Hz readings). Medians of 5
loads, the browser's cache warm (the fifth load is the one users make).
Turn about with each load of ours, the browser's floor: a page of a heading
and a line, served from memory by Python's own HTTP server."""
import http.server, statistics, subprocess, sys, threading, time
from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

bench = sys.argv[1] if len(sys.argv) > 1 else "build/bin/bench_web"
port = "18931"
server = subprocess.Popen([bench, "--serve", port], stdout=subprocess.PIPE, text=True)
try:
    while "serving" not in server.stdout.readline():
        pass
    o = Options()
    for a in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1280,1000"):
        o.add_argument(a)
    d = webdriver.Chrome(options=o)

    class Bare(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            body = b'<!DOCTYPE html><html><head><meta charset="utf-8"><title>QVT 515</title></head><body><h1>QVT 515</h1><p>-</p></body></html>'
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    bare = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Bare)
    threading.Thread(target=bare.serve_forever, daemon=True).start()
    paint, week, floor = [], [], []
    fcp = "return performance.getEntriesByName('first-contentful-paint')"
    for _ in range(6):
        d.get(f"http://127.0.0.1:{bare.server_address[1]}/")
        WebDriverWait(d, 10).until(lambda _: d.execute_script(fcp + ".length"))
        floor.append(d.execute_script(fcp + "[0].startTime"))
        d.get(f"http://127.0.0.1:{port}/")
        WebDriverWait(d, 10).until(lambda _: d.execute_script("return performance.getEntriesByName('first-contentful-paint').length"))
        paint.append(d.execute_script("return performance.getEntriesByName('first-contentful-paint')[0].startTime"))
        WebDriverWait(d, 10).until(lambda _: d.find_element(By.ID, "chart").get_attribute("data-points"))
        t0 = d.execute_script("return performance.now()")
        d.execute_script("document.getElementById('chart').dataset.points = ''; document.querySelector('button[data-span=week]').click()")
        WebDriverWait(d, 10).until(lambda _: d.find_element(By.ID, "chart").get_attribute("data-points"))
        # Drawn: the next frame after the data is in.
        t1 = d.execute_async_script("const done = arguments[0]; requestAnimationFrame(() => done(performance.now()))")
        week.append(t1 - t0)
    d.quit()
    paint, week, floor = paint[1:], week[1:], floor[1:]
    print(f"first contentful paint: {statistics.median(paint):.0f} ms (goal < 300 ms; median of 5 warm loads; "
          f"range {min(paint):.0f}-{max(paint):.0f})")
    print(f"the browser's floor, a bare page turn about: {statistics.median(floor):.0f} ms (range {min(floor):.0f}-{max(floor):.0f})")
    print(f"the week (604,800 readings) on screen after its button: {statistics.median(week):.0f} ms (goal < 1 s)")
finally:
    server.terminate()
    server.wait(5)

#!/usr/bin/python3
"""The instrument's page under load, against the emulator measured by the
headless program with --http:

  1. quiet: no browser (the program's own CPU and the link's cadence);
  2. 100 browsers (web_clients: each loads the page and the hour's chart,
     then keeps the live WebSocket): the program's CPU, every client's
     messages, the cadence;
  3. abuse: 1000 connections opened and left, 20 clients sending their
     headers a byte a second, 20 sending megabyte headers again and again;
     the program's memory sampled, the page fetched while it lasts;
  4. a live value's delay: headless Chromium shows the page; the time its
     line number changes on screen against the time the line appears in
     jrt1.txt (polled every 2 ms).

  bench/web/load.py [--bin build/bin] [--seconds 60]
"""
import argparse, json, os, re, resource, socket, statistics, subprocess, sys, tempfile, threading, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from benchtools import build_type, cpu_seconds, free_port  # noqa: E402

ap = argparse.ArgumentParser()
ap.add_argument("--bin", default="build/bin")
ap.add_argument("--seconds", type=int, default=60)
a = ap.parse_args()
work = tempfile.TemporaryDirectory()
data = os.path.join(work.name, "data")
os.makedirs(data)
port = free_port()
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 8192), hard))

sim = subprocess.Popen([os.path.join(a.bin, "qvt-sim")], stdout=subprocess.PIPE, text=True)
device = sim.stdout.readline().strip()
app = subprocess.Popen([os.path.join(a.bin, "qvt10d"), "--port", device, "--data-dir", data,
                        "--http", f"127.0.0.1:{port}"], stderr=subprocess.DEVNULL,
                       preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (1024, hard)))

# Each line of jrt1.txt: (its number, when it appeared).
lines = []
stop_poll = threading.Event()


def poll():
    path = os.path.join(data, "jrt1.txt")
    seen, rest = 0, b""
    while not stop_poll.is_set():
        try:
            with open(path, "rb") as f:
                f.seek(seen)
                chunk = f.read()
        except FileNotFoundError:
            chunk = b""
        if chunk:
            now = time.time()
            seen += len(chunk)
            rest += chunk
            *done, rest = rest.split(b"\n")
            for line in done:
                lines.append((int(line.split(b"\t")[0]), now))
        time.sleep(0.002)


threading.Thread(target=poll, daemon=True).start()


def cpu():
    return cpu_seconds(app.pid)


def rss_mb():
    for l in open(f"/proc/{app.pid}/status"):
        if l.startswith("VmRSS"):
            return int(l.split()[1]) / 1024


def cadence(since, until):
    t = [w for _, w in lines if since <= w <= until]
    gaps = [b - x for x, b in zip(t, t[1:])]
    return {"lines": len(t), "median_s": round(statistics.median(gaps), 3) if gaps else None,
            "longest_s": round(max(gaps), 3) if gaps else None, "over_1_5_s": sum(g > 1.5 for g in gaps)}


def phase(name, body):
    t0, c0, r0 = time.time(), cpu(), rss_mb()
    extra = body() or {}
    t1, c1, r1 = time.time(), cpu(), rss_mb()
    result = {"phase": name, "seconds": round(t1 - t0, 1), "cpu_pct_of_core": round(100 * (c1 - c0) / (t1 - t0), 2),
              "cpu_ms_per_s": round(1000 * (c1 - c0) / (t1 - t0), 2), "rss_mb_start": round(r0, 1),
              "rss_mb_end": round(r1, 1), "cadence": cadence(t0, t1)}
    result.update(extra)
    print(json.dumps(result), flush=True)
    return result


def fetch_page():
    # To the end of the answer's body: the server keeps the connection open.
    t = time.time()
    try:
        s = socket.create_connection(("127.0.0.1", port), timeout=10)
        s.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        got = b""
        while b"\r\n\r\n" not in got:
            got += s.recv(65536) or b"!"
        head, body = got.split(b"\r\n\r\n", 1)
        length = int(re.search(rb"(?i)content-length:\s*(\d+)", head).group(1))
        while len(body) < length:
            body += s.recv(65536)
        s.close()
        return head.startswith(b"HTTP/1.1 200"), time.time() - t
    except (OSError, AttributeError, ValueError):
        return False, time.time() - t


def quiet():
    time.sleep(a.seconds)


def browsers():
    out = subprocess.run([os.path.join(a.bin, "web_clients"), "--port", str(port), "--clients", "100",
                          "--seconds", str(a.seconds - 5)], capture_output=True, text=True, timeout=a.seconds + 60)
    return {"clients": json.loads(out.stdout)}


def abuse():
    stop = time.time() + a.seconds
    held, closed_by_server = [], [0]
    for _ in range(1000):
        try:
            held.append(socket.create_connection(("127.0.0.1", port), timeout=5))
        except OSError:
            pass

    def slow():
        while time.time() < stop:
            try:
                s = socket.create_connection(("127.0.0.1", port), timeout=5)
                s.sendall(b"GET / HTTP/1.1\r\n")
                while time.time() < stop:
                    s.sendall(b"X")
                    time.sleep(1)
            except OSError:
                closed_by_server[0] += 1

    def big():
        while time.time() < stop:
            try:
                s = socket.create_connection(("127.0.0.1", port), timeout=5)
                s.sendall(b"GET / HTTP/1.1\r\nHost: x\r\nX-Big: ")
                for _ in range(16):
                    s.sendall(b"a" * 65536)
                s.close()
            except OSError:
                closed_by_server[0] += 1
            time.sleep(0.05)

    threads = [threading.Thread(target=slow) for _ in range(20)] + [threading.Thread(target=big) for _ in range(20)]
    for t in threads:
        t.start()
    rss, pages = [], []
    while time.time() < stop:
        rss.append(rss_mb())
        pages.append(fetch_page())
        time.sleep(5)
    for t in threads:
        t.join()
    for s in held:
        s.close()
    return {"held": len(held), "rss_mb_max": round(max(rss), 1),
            "page_answered": f"{sum(ok for ok, _ in pages)}/{len(pages)}",
            "page_slowest_s": round(max(t for _, t in pages), 3), "refused_or_cut": closed_by_server[0]}


def latency():
    from selenium import webdriver
    from selenium.webdriver.chrome.options import Options
    o = Options()
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1280,1000"):
        o.add_argument(arg)
    d = webdriver.Chrome(options=o)
    try:
        d.get(f"http://127.0.0.1:{port}/")
        watched_from = time.time()
        d.execute_script("""window.seen = [];
          new MutationObserver(() => { const m = /(\\d+)\\s*$/.exec(document.getElementById('live-time').textContent);
            if (m) window.seen.push([+m[1], Date.now()]); })
          .observe(document.getElementById('live-time'), {childList: true, characterData: true, subtree: true});""")
        time.sleep(a.seconds)
        seen = d.execute_script("return window.seen")
    finally:
        d.quit()
    # Lines written before the page watched are not a live value's delay.
    appeared = {n: w for n, w in lines if w > watched_from + 0.01}
    delays = sorted(ms - appeared[n] * 1000 for n, ms in seen if n in appeared)
    return {"matched": len(delays), "delay_ms_median": round(statistics.median(delays)),
            "delay_ms_p95": round(delays[int(len(delays) * 0.95) - 1]), "delay_ms_max": round(max(delays))}


try:
    time.sleep(8)  # connected and measuring
    print(json.dumps({"load": open("/proc/loadavg").read().split()[:3], "build": build_type(a.bin)}), flush=True)
    phase("quiet", quiet)
    phase("100 browsers", browsers)
    phase("abuse", abuse)
    phase("after abuse", lambda: (time.sleep(10), None)[1])
    phase("live delay (one browser)", latency)
finally:
    stop_poll.set()
    app.terminate()
    app.wait(15)
    sim.terminate()

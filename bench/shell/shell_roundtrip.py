#!/usr/bin/env python3
"""Bridge round trips, start-up time and UI memory of tovira-kds beside the floor.

Runs the floor program (a bare WebKitGTK window with one reply-capable handler)
and tovira-kds in the same run, alternating, and prints for both:
  - sequential round trips/s of a cheap command (check_desktop_auth_session;
    the floor's one handler),
  - concurrent round trips/s with 1,000 calls in flight,
  - the same two for a command answered from the command thread rather than
    while it is routed (print_raw_lan without arguments, refused there); the
    floor's figures are those of its one handler,
  - time from exec to the main page's load event (the page reports it to this
    script's server on 127.0.0.1:3000, which timestamps the report),
  - peak RSS of the UI process (VmHWM),
  - for tovira-kds alone (the floor has no events): events delivered per
    second to one listener and to ten listeners of the page (--events emits,
    --in-flight of them at a time, from the first emit to the last delivery).
It measures and prints; it never fails on a figure.

  python3 bench/shell/shell_roundtrip.py --floor build/bench/bench/shell/tovira-floor \\
      --shell build/bench/app/tovira-kds [--rounds 3]

Without a display it re-runs itself under xvfb-run. Port 3000 must be free;
on a shared machine run it in a network namespace of its own, e.g.
  unshare -n sh -c 'ip link set lo up && python3 bench/shell/shell_roundtrip.py ...'
"""
import argparse
import http.server
import json
import os
import queue
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

PAGE = """<!doctype html><meta charset="utf-8"><title>bench</title>
<script>
const shell = window.__TOVIRA_IPC__;
const call = shell
  ? () => shell.invoke("check_desktop_auth_session", {})
  : () => window.webkit.messageHandlers.floor.postMessage({});
const offThreadCall = () => shell.invoke("print_raw_lan", {}).catch(() => null);
const report = (body) => fetch("/report", { method: "POST", body: JSON.stringify(body) });
async function rates(call) {
  const seqCalls = SEQ_CALLS, inFlight = IN_FLIGHT, total = CONC_CALLS;
  for (let i = 0; i < 300; i++) await call();
  let t0 = performance.now();
  for (let i = 0; i < seqCalls; i++) await call();
  const sequential = seqCalls / ((performance.now() - t0) / 1000);
  t0 = performance.now();
  const lane = async () => { for (let i = 0; i < total / inFlight; i++) await call(); };
  await Promise.all(Array.from({ length: inFlight }, lane));
  const concurrent = total / ((performance.now() - t0) / 1000);
  return { sequential, concurrent };
}
async function eventRate(listeners) {
  const total = EVENTS, inFlight = IN_FLIGHT;
  let delivered = 0, finish;
  const done = new Promise((resolve) => { finish = resolve; });
  const ids = [];
  for (let i = 0; i < listeners; i++) {
    const handler = shell.transformCallback(() => {
      if (++delivered === total * listeners) finish();
    });
    ids.push(await shell.invoke("plugin:event|listen", { event: "bench:tick", handler }));
  }
  const t0 = performance.now();
  const lane = async () => {
    for (let i = 0; i < total / inFlight; i++)
      await shell.invoke("plugin:event|emit", { event: "bench:tick", payload: i });
  };
  await Promise.all(Array.from({ length: inFlight }, lane));
  await done;
  const rate = (total * listeners) / ((performance.now() - t0) / 1000);
  for (const id of ids) await shell.invoke("plugin:event|unlisten", { event: "bench:tick", eventId: id });
  return rate;
}
async function measure() {
  const cheap = await rates(call);
  const offThread = shell ? await rates(offThreadCall) : cheap;
  const events = shell ? { events_one: await eventRate(1), events_ten: await eventRate(10) } : {};
  return { ...cheap, off_thread_sequential: offThread.sequential,
           off_thread_concurrent: offThread.concurrent, ...events, answer: await call() };
}
window.addEventListener("load", async () => {
  await report({ event: "loaded" });
  try {
    await report({ event: "done", ...(await measure()) });
  } catch (reason) {
    await report({ event: "failed", reason: String(reason) });
  }
});
</script>"""


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = self.server.page.encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        arrived = time.monotonic()
        length = int(self.headers.get("Content-Length", "0"))
        data = json.loads(self.rfile.read(length) or b"{}")
        self.server.events.put((arrived, data))
        self.send_response(204)
        self.send_header("Access-Control-Allow-Origin", "*")
        self.end_headers()

    def log_message(self, *args):
        pass


def peak_rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def run_once(binary, args, server, timeout):
    home = tempfile.mkdtemp(prefix="tovira-bench-")
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"))
    while not server.events.empty():
        server.events.get_nowait()
    started = time.monotonic()
    child = subprocess.Popen([binary, *args], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    result = {}
    try:
        deadline = started + timeout
        while "sequential" not in result:
            remaining = deadline - time.monotonic()
            if remaining <= 0 or child.poll() is not None:
                raise RuntimeError(f"{os.path.basename(binary)} gave no figures (exit status {child.poll()})")
            try:
                arrived, event = server.events.get(timeout=min(remaining, 1.0))
            except queue.Empty:
                continue
            if event.get("event") == "loaded":
                result["startup_s"] = arrived - started
            elif event.get("event") == "done":
                if event.get("answer") is not None:
                    raise RuntimeError(f"{os.path.basename(binary)} answered {event['answer']!r}, not null")
                result.update(event)
            elif event.get("event") == "failed":
                raise RuntimeError(f"{os.path.basename(binary)}: the page failed: {event['reason']}")
        result["peak_rss_mib"] = peak_rss_kib(child.pid) / 1024
    finally:
        child.terminate()
        try:
            child.wait(timeout=10)
        except subprocess.TimeoutExpired:
            child.kill()
            child.wait()
        shutil.rmtree(home, ignore_errors=True)
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--floor", required=True)
    parser.add_argument("--shell", required=True)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--sequential-calls", type=int, default=5000)
    parser.add_argument("--concurrent-calls", type=int, default=50000)
    parser.add_argument("--in-flight", type=int, default=1000)
    parser.add_argument("--events", type=int, default=20000)
    parser.add_argument("--timeout", type=float, default=180)
    args = parser.parse_args()

    if not os.environ.get("DISPLAY"):
        print("No display: running under xvfb-run.", flush=True)
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", sys.executable, *sys.argv])

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 3000), Handler)
    server.events = queue.Queue()
    server.page = (PAGE.replace("SEQ_CALLS", str(args.sequential_calls))
                   .replace("CONC_CALLS", str(args.concurrent_calls))
                   .replace("IN_FLIGHT", str(args.in_flight))
                   .replace("EVENTS", str(args.events)))
    threading.Thread(target=server.serve_forever, daemon=True).start()

    subjects = {
        "floor": (os.path.abspath(args.floor), ["http://127.0.0.1:3000/kds"]),
        "tovira-kds": (os.path.abspath(args.shell), []),
    }
    figures = {name: [] for name in subjects}
    for round_no in range(1, args.rounds + 1):
        for name, (binary, extra) in subjects.items():
            one = run_once(binary, extra, server, args.timeout)
            figures[name].append(one)
            print(f"round {round_no} {name:>10}: {one['sequential']:8.0f} seq/s {one['concurrent']:8.0f} conc/s "
                  f"({one['off_thread_sequential']:6.0f} / {one['off_thread_concurrent']:6.0f} off the UI thread) "
                  f"{one['startup_s']:6.3f} s start {one['peak_rss_mib']:7.1f} MiB", flush=True)
    server.shutdown()

    metrics = [
        ("sequential round trips/s", "sequential", "{:.0f}", "higher", 0.7),
        (f"concurrent round trips/s ({args.in_flight} in flight)", "concurrent", "{:.0f}", "higher", 0.7),
        ("  answered off the UI thread, sequential", "off_thread_sequential", "{:.0f}", "higher", None),
        ("  answered off the UI thread, concurrent", "off_thread_concurrent", "{:.0f}", "higher", None),
        ("exec to page load event, s", "startup_s", "{:.3f}", "lower", 1.3),
        ("peak RSS of the UI process, MiB", "peak_rss_mib", "{:.1f}", "lower", 1.3),
    ]
    print(f"\nmedians of {args.rounds} rounds")
    print(f"{'':44} {'floor':>10} {'tovira-kds':>11} {'ratio':>7}  goal")
    for label, key, fmt, better, goal in metrics:
        floor = statistics.median(r[key] for r in figures["floor"])
        shell = statistics.median(r[key] for r in figures["tovira-kds"])
        ratio = shell / floor if floor else float("nan")
        if goal is None:
            print(f"{label:44} {fmt.format(floor):>10} {fmt.format(shell):>11} {ratio:7.2f}  (no goal)")
            continue
        met = ratio >= goal if better == "higher" else ratio <= goal
        sign = ">=" if better == "higher" else "<="
        print(f"{label:44} {fmt.format(floor):>10} {fmt.format(shell):>11} {ratio:7.2f}  {sign} {goal} "
              f"({'met' if met else 'not met'})")
    for label, key in (("events delivered/s, one listener", "events_one"),
                       ("events delivered/s, ten listeners", "events_ten")):
        shell = statistics.median(r[key] for r in figures["tovira-kds"])
        print(f"{label:44} {'-':>10} {shell:11.0f}")


if __name__ == "__main__":
    main()

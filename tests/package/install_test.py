#!/usr/bin/env python3
"""The Debian package, installed the way a technician installs it.

Builds the release package with scripts/package under umask 027, checks
that its paths have Debian's modes all the same, and installs it with
`apt-get install ./tovira-kds_*.deb` into a fresh minimal Debian 12 root,
which pulls the runtime dependencies from the Debian mirror this machine's
apt uses. Then, in a network namespace of its own, it starts the installed
program from its menu entry's command line as an ordinary user, under an
Xvfb of its own, against the production origin served on loopback: the
root's /etc/hosts names 127.0.0.1 for it and the root trusts a certificate
authority the test makes, as a site's own DNS and certificates would. It
checks the window and its class, the page's view of the program through the
bridge, the hub's health check and a clean exit, then purges the package and
checks that nothing of it is left outside the user's home.

The debootstrap root and the downloaded packages stay in <work dir>/cache,
so later runs copy the root and install without downloading again.

    install_test.py <source dir> <work dir> <project version>

Needs root (debootstrap, chroot, namespaces); otherwise it exits with 77,
which CTest reports as skipped.
"""

import io
import json
import os
import re
import shutil
import signal
import ssl
import subprocess
import sys
import tarfile
import tempfile
import threading
import time
import urllib.request
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

SUITE = "bookworm"
USER = "cook"
APP_ID = "app.tovira.kds"
PACKAGE = "tovira-kds"
ICON_SIZES = (16, 32, 48, 64, 128, 256, 512)
# A builder's umask that keeps its files from others: the package's modes must
# not follow it.
BUILDER_UMASK = 0o027
# Upper bounds on waiting for the program: they only keep a broken run from
# hanging until CTest's time-out, and are generous for a loaded machine.
WINDOW_WAIT_S = 300
EXIT_WAIT_S = 60
APT = ["apt-get", "-y", "-q", "-o", "Dpkg::Use-Pty=0", "-o", "Acquire::Retries=3"]

# Paths (relative to the root) that change without being the package's: the
# user's own files, scratch space and the package manager's own records.
NOT_THE_PACKAGES = (
    f"home/{USER}/",
    "tmp/",
    "run/",
    "var/cache/apt/",
    "var/cache/debconf/",
    "var/cache/ldconfig/",
    "var/lib/apt/",
    "var/lib/dpkg/",
    "var/log/",
)
# Mount points inside the root while a phase runs; never walked.
MOUNTED = ("proc", "sys", "dev", "tmp/.X11-unix")


class Failure(Exception):
    pass


def say(text):
    print(text, flush=True)


def run(argv, **kwargs):
    """Runs a command, its output going to the test's; fails on a non-zero status."""
    return subprocess.run(argv, check=True, **kwargs)


def output(argv, **kwargs):
    return subprocess.run(argv, check=True, capture_output=True, text=True, errors="replace",
                          **kwargs).stdout


def in_root(root, argv):
    """Runs a command inside the root as root, as an install would."""
    env = {
        "PATH": "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
        "DEBIAN_FRONTEND": "noninteractive",
        "LANG": "C.UTF-8",
        "HOME": "/root",
    }
    return run(["chroot", str(root), *argv], env=env)


def mount_system(root):
    """Mounts /proc, /sys and /dev into the root. Only called inside a mount
    namespace of the test's own, so the mounts end with the phase."""
    run(["mount", "-t", "proc", "proc", str(root / "proc")])
    run(["mount", "--rbind", "/sys", str(root / "sys")])
    run(["mount", "--rbind", "/dev", str(root / "dev")])


def in_namespace(phase, *args, network=False):
    """Runs a phase of this script in a new mount namespace, and in a network
    namespace of its own when asked."""
    argv = ["unshare", "--mount", "--propagation", "private", "--fork"]
    if network:
        argv.append("--net")
    run([*argv, sys.executable, __file__, "--phase", phase, *map(str, args)])


class Stopwatch:
    def __init__(self):
        self.started = time.monotonic()

    def __str__(self):
        return f"{time.monotonic() - self.started:.0f} s"


# --- the cached Debian root ------------------------------------------------------


def debian_sources():
    """The Debian 12 suites this machine's apt is configured with, as
    (repository address, suite, components)."""
    found = {}
    listing = output(["apt-get", "indextargets", "--format",
                      "$(REPO_URI) $(RELEASE) $(COMPONENT)", "IDENTIFIER: Packages"])
    for line in listing.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] in (SUITE, f"{SUITE}-updates", f"{SUITE}-security"):
            found.setdefault((parts[0], parts[1]), set()).add(parts[2])
    if not any(suite == SUITE for _, suite in found):
        raise Failure(f"apt on this machine has no {SUITE} source to debootstrap from")
    return [(uri, suite, sorted(components)) for (uri, suite), components in sorted(found.items())]


def cached_root(cache, sources):
    """A minimal Debian 12 root, made once by debootstrap and kept in the cache."""
    root = cache / f"{SUITE}-minbase"
    if (root / "etc/debian_version").exists():
        say(f"debootstrap root: cached in {root}")
        return root
    partial = cache / f"{SUITE}-minbase.partial"
    if partial.exists():
        shutil.rmtree(partial)
    mirror = next(uri for uri, suite, _ in sources if suite == SUITE)
    took = Stopwatch()
    in_namespace("debootstrap", partial, mirror)
    partial.rename(root)
    say(f"debootstrap root: made in {took} from {mirror}")
    return root


def make_certificates(directory, host):
    """A certificate authority of the test's own and the site's certificate."""
    ca_key, ca_cert = directory / "ca.key", directory / "ca.crt"
    key, request, cert = directory / "site.key", directory / "site.csr", directory / "site.crt"
    extensions = directory / "site.ext"
    run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", str(ca_key),
         "-out", str(ca_cert), "-days", "30", "-subj", "/CN=tovira-kds package test authority"],
        capture_output=True)
    run(["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", str(key), "-out",
         str(request), "-subj", f"/CN={host}"], capture_output=True)
    extensions.write_text(f"subjectAltName=DNS:{host}\nextendedKeyUsage=serverAuth\n"
                          "basicConstraints=CA:FALSE\n")
    run(["openssl", "x509", "-req", "-in", str(request), "-CA", str(ca_cert), "-CAkey",
         str(ca_key), "-CAcreateserial", "-days", "30", "-extfile", str(extensions), "-out",
         str(cert)], capture_output=True)
    return ca_cert


def production_host(source):
    identity = (source / "src/config/identity.hpp").read_text()
    match = re.search(r'kProductionOrigin = "https://([^/"]+)/"', identity)
    if not match:
        raise Failure("the production origin is not in src/config/identity.hpp")
    return match.group(1)


def prepare_root(root, sources, host, ca_cert):
    """What a site would have: the Debian mirror, the production name on
    loopback and a certificate authority it trusts, and a user."""
    lines = [f"deb {uri} {suite} {' '.join(parts)}" for uri, suite, parts in sources]
    (root / "etc/apt/sources.list").write_text("\n".join(lines) + "\n")
    # No service starts inside the root while packages install.
    (root / "usr/sbin/policy-rc.d").write_text("#!/bin/sh\nexit 101\n")
    os.chmod(root / "usr/sbin/policy-rc.d", 0o755)
    shutil.copyfile("/etc/resolv.conf", root / "etc/resolv.conf")
    with open(root / "etc/hosts", "a") as hosts:
        hosts.write(f"127.0.0.1 {host}\n")
    trusted = root / "usr/local/share/ca-certificates"
    trusted.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(ca_cert, trusted / "tovira-package-test.crt")
    in_root(root, ["useradd", "--create-home", "--shell", "/bin/sh", USER])
    return output(["chroot", str(root), "id", "-u", USER]).strip()


def snapshot(root):
    """Every path in the root (relative; directories end in '/'), mounts left out."""
    paths = set()
    for directory, dirs, files in os.walk(root):
        relative = os.path.relpath(directory, root)
        prefix = "" if relative == "." else relative + "/"
        dirs[:] = [d for d in dirs if prefix + d not in MOUNTED]
        for name in dirs:
            link = os.path.islink(os.path.join(directory, name))
            paths.add(prefix + name + ("" if link else "/"))
        paths.update(prefix + name for name in files)
    return paths


def desktop_entry(root):
    entry = {}
    for line in (root / f"usr/share/applications/{APP_ID}.desktop").read_text().splitlines():
        if "=" in line and not line.startswith("#"):
            key, value = line.split("=", 1)
            entry.setdefault(key.strip(), value.strip())
    return entry


# --- the page on loopback -------------------------------------------------------

PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>package test page</title></head><body>
<p>The production origin, served on loopback by the package test.</p>
<script>
"use strict";
(async () => {
  const ipc = window.__TOVIRA_IPC__;
  const ask = async (command) => {
    try {
      return { value: await ipc.invoke(command, {}) };
    } catch (reason) {
      return { error: String(reason) };
    }
  };
  const report = { bridge: typeof ipc === "object" };
  if (report.bridge) {
    for (const command of ["plugin:app|version", "plugin:app|identifier", "plugin:app|name",
                           "plugin:app|bundle_type", "get_embedded_hub_status"])
      report[command] = await ask(command);
  }
  await fetch("/report", { method: "POST", body: JSON.stringify(report) });
})();
</script></body></html>
"""


class Site:
    """The production origin's stand-in on 127.0.0.1:443: the page for any
    path, and the page's report."""

    def __init__(self, cert, key):
        site = self
        self.report = None
        self.reported = threading.Event()

        class Handler(BaseHTTPRequestHandler):
            def do_GET(self):
                body = PAGE.encode()
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def do_POST(self):
                text = self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode()
                if self.path == "/report" and not site.reported.is_set():
                    site.report = json.loads(text)
                    site.reported.set()
                self.send_response(204)
                self.end_headers()

            def log_message(self, *args):
                pass

        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(str(cert), str(key))
        self.server = ThreadingHTTPServer(("127.0.0.1", 443), Handler)
        self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join()


# --- the phases that run inside namespaces ----------------------------------------


def phase_debootstrap(target, mirror):
    run(["debootstrap", "--variant=minbase", SUITE, target, mirror])


def phase_install(root, apt_cache, deb_name):
    root = Path(root)
    mount_system(root)
    run(["mount", "--bind", apt_cache, str(root / "var/cache/apt/archives")])
    in_root(root, [*APT, "update"])
    # For the test's certificate authority; not part of what is judged.
    in_root(root, [*APT, "install", "--no-install-recommends", "ca-certificates"])
    # As a technician installs it: dependencies, recommended ones included.
    in_root(root, ["sh", "-c", f"cd /tmp && {' '.join(APT)} install ./{deb_name}"])


def phase_purge(root):
    root = Path(root)
    mount_system(root)
    in_root(root, [*APT, "purge", PACKAGE])


def x_environment(display):
    # UTF-8, or xwininfo cannot print the window's title.
    return {"DISPLAY": display, "PATH": "/usr/bin:/bin", "LC_ALL": "C.UTF-8"}


def x_windows(display):
    """Top-level windows as (id, title, instance, class)."""
    listing = output(["xwininfo", "-root", "-children"], env=x_environment(display))
    pattern = r'^\s+(0x[0-9a-f]+) "(.*)": \("([^"]*)" "([^"]*)"\)'
    return [match.groups() for match in re.finditer(pattern, listing, re.M)]


def is_viewable(display, window):
    return "IsViewable" in output(["xwininfo", "-id", window], env=x_environment(display))


def window_property(display, window, name):
    text = output(["xprop", "-id", window, name], env=x_environment(display))
    return text.split("=", 1)[1].strip() if "=" in text else None


def start_xvfb():
    ready_read, ready_write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(ready_write), "-nolisten", "tcp",
                             "-screen", "0", "1280x1024x24"], pass_fds=[ready_write],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(ready_write)
    with os.fdopen(ready_read) as ready:
        number = ready.readline().strip()
    if not number.isdigit():
        xvfb.wait()
        raise Failure("Xvfb did not start")
    return xvfb, f":{number}"


def start_program(root, entry, display, uid):
    """The menu entry's command line, as the user, in the root."""
    command = re.sub(r"\s*%[fFuUdDnNickvm]", "", entry["Exec"])
    runtime = f"/run/user/{uid}"
    (root / runtime[1:]).mkdir(parents=True, exist_ok=True)
    os.chown(root / runtime[1:], int(uid), int(uid))
    os.chmod(root / runtime[1:], 0o700)
    say(f"starting the menu entry's command line as {USER}: {command}")
    # chroot, env and sh each replace themselves, so the process is the program.
    return subprocess.Popen(
        ["chroot", f"--userspec={USER}:{USER}", str(root), "env", "-i", f"HOME=/home/{USER}",
         f"USER={USER}", f"LOGNAME={USER}", "PATH=/usr/local/bin:/usr/bin:/bin",
         f"DISPLAY={display}", f"XDG_RUNTIME_DIR={runtime}", "LANG=C.UTF-8", "/bin/sh", "-c",
         f"exec {command}"])


def wait_for_window(display, entry, program):
    """The program's viewable window with the menu entry's class and name."""
    deadline = time.monotonic() + WINDOW_WAIT_S
    while time.monotonic() < deadline and program.poll() is None:
        for window in x_windows(display):
            _, title, _, wm_class = window
            if (wm_class == entry["StartupWMClass"] and title.startswith(entry["Name"]) and
                    is_viewable(display, window[0])):
                return window
        time.sleep(0.2)
    raise Failure(f"no viewable window of class {entry['StartupWMClass']!r} titled "
                  f"{entry['Name']!r}...; windows: {x_windows(display)}; "
                  f"program status {program.poll()}")


def phase_run(root, work, uid):
    """Runs the installed program and writes what it showed to <work>/run.json."""
    root, work = Path(root), Path(work)
    # Loopback, and a LAN address as a station has: GLib looks a name up for
    # IPv4 and IPv6 apart, with AI_ADDRCONFIG, which finds nothing on a
    # machine whose only address is 127.0.0.1. The address is TEST-NET-1 on a
    # veth pair whose both ends stay in this namespace.
    run(["ip", "link", "set", "lo", "up"])
    run(["ip", "link", "add", "lan0", "type", "veth", "peer", "name", "lan1"])
    run(["ip", "address", "add", "192.0.2.1/24", "dev", "lan0"])
    run(["ip", "link", "set", "lan0", "up"])
    run(["ip", "link", "set", "lan1", "up"])
    mount_system(root)
    (root / "tmp/.X11-unix").mkdir(exist_ok=True)
    entry = desktop_entry(root)

    xvfb, display = start_xvfb()
    site = program = None
    try:
        run(["mount", "--bind", "/tmp/.X11-unix", str(root / "tmp/.X11-unix")])
        site = Site(work / "site.crt", work / "site.key")
        program = start_program(root, entry, display, uid)

        window, title, instance, wm_class = wait_for_window(display, entry, program)
        say(f"window {window} {title!r}, WM_CLASS {instance!r} {wm_class!r}")
        owner = window_property(display, window, "_NET_WM_PID")

        if not site.reported.wait(WINDOW_WAIT_S):
            raise Failure("the page on the production origin never reported")
        say(f"the page reports: {json.dumps(site.report)}")

        with urllib.request.urlopen("http://127.0.0.1:4040/api/health", timeout=30) as answer:
            health = {"status": answer.status, "body": json.loads(answer.read())}
        say(f"hub health: {json.dumps(health)}")

        program.send_signal(signal.SIGTERM)
        exit_status = program.wait(EXIT_WAIT_S)
        (work / "run.json").write_text(json.dumps({
            "window_class": wm_class, "window_owner": owner, "program": str(program.pid),
            "page": site.report, "health": health, "exit_status": exit_status}))
        program = None
    finally:
        if program is not None:
            program.kill()
            program.wait()
        if site is not None:
            site.close()
        xvfb.terminate()
        xvfb.wait()


PHASES = {"debootstrap": phase_debootstrap, "install": phase_install, "purge": phase_purge,
          "run": phase_run}


# --- the test ----------------------------------------------------------------------


class Checks:
    def __init__(self):
        self.failed = []

    def expect(self, condition, message):
        if not condition:
            self.failed.append(message)
            say(f"FAILED: {message}")


def check_modes(deb, checks):
    """Every path in the package belongs to root; directories and the program
    are 0755, every other file 0644."""
    archive = subprocess.run(["dpkg-deb", "--fsys-tarfile", str(deb)], check=True,
                             capture_output=True).stdout
    wrong = []
    with tarfile.open(fileobj=io.BytesIO(archive)) as tar:
        members = tar.getmembers()
    for member in members:
        path = member.name.removeprefix("./")
        executable = member.isdir() or path == "usr/bin/tovira-kds"
        expected = 0o755 if executable else 0o644
        if member.mode != expected or (member.uid, member.gid) != (0, 0):
            wrong.append(f"{member.name} {member.mode:04o} {member.uid}:{member.gid}")
    checks.expect(members and not wrong,
                  f"paths in the package whose mode or owner is wrong: {wrong}")


def build_package(source, work, version, checks):
    took = Stopwatch()
    say(f"building the package with scripts/package under umask {BUILDER_UMASK:03o}")
    run(["bash", str(source / "scripts/package")], umask=BUILDER_UMASK,
        env={**os.environ, "TOVIRA_PACKAGE_BUILD_DIR": str(work / "release")})
    debs = sorted((work / "release").glob(f"{PACKAGE}_*.deb"))
    if len(debs) != 1:
        raise Failure(f"expected one package, found {debs}")
    fields = {name: output(["dpkg-deb", "--field", str(debs[0]), name]).strip()
              for name in ("Package", "Version", "Depends")}
    say(f"built {debs[0].name} in {took}: {fields}")
    checks.expect(fields["Package"] == PACKAGE, f"the package is named {fields['Package']}")
    checks.expect(fields["Version"] == version,
                  f"the package's version is {fields['Version']}, the project's {version}")
    checks.expect("libwebkit2gtk-4.1-0" in fields["Depends"],
                  f"dpkg-shlibdeps found no WebKitGTK: Depends {fields['Depends']}")
    check_modes(debs[0], checks)
    return debs[0]


def installed_paths(root, checks):
    listing = output(["chroot", str(root), "dpkg-query", "--listfiles", PACKAGE]).splitlines()
    installed = {line[1:] for line in listing if line.startswith("/") and line != "/."}
    expected = {"usr/bin/tovira-kds", f"usr/share/applications/{APP_ID}.desktop",
                f"usr/share/metainfo/{APP_ID}.metainfo.xml",
                f"usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg",
                "usr/share/man/man1/tovira-kds.1.gz", "usr/share/doc/tovira-kds/copyright",
                "usr/share/doc/tovira-kds/changelog.gz"}
    expected |= {f"usr/share/icons/hicolor/{n}x{n}/apps/{APP_ID}.png" for n in ICON_SIZES}
    checks.expect(expected <= installed, f"not installed: {sorted(expected - installed)}")
    return installed


def check_run(seen, entry, version, checks):
    page = seen["page"]
    checks.expect(seen["window_class"] == entry["StartupWMClass"],
                  f"the window's class is {seen['window_class']}")
    checks.expect(seen["window_owner"] == seen["program"],
                  f"the window belongs to process {seen['window_owner']}, "
                  f"not to the program {seen['program']}")
    checks.expect(page.get("bridge") is True, "the page had no bridge")
    for command, value in (("plugin:app|version", version), ("plugin:app|identifier", APP_ID),
                           ("plugin:app|name", entry["Name"]), ("plugin:app|bundle_type", "deb")):
        checks.expect(page.get(command) == {"value": value},
                      f"{command} answered {page.get(command)}, expected {value!r}")
    hub = page.get("get_embedded_hub_status", {}).get("value", {})
    checks.expect(hub.get("is_running") is True and hub.get("port") == 4040,
                  f"the hub's status was {hub}")
    health = seen["health"]
    checks.expect(health["status"] == 200 and health["body"].get("status") == "ok",
                  f"the hub's health check answered {health}")
    checks.expect(seen["exit_status"] == 0,
                  f"the program ended with status {seen['exit_status']} after SIGTERM")


def check_purged(root, installed, before, after, checks):
    status = subprocess.run(["chroot", str(root), "dpkg-query", "--show",
                             "--showformat=${db:Status-Status}", PACKAGE],
                            capture_output=True, text=True)
    checks.expect(status.returncode != 0 or status.stdout == "not-installed",
                  f"dpkg still has the package as {status.stdout!r}")
    files = {p for p in installed if p + "/" not in before}
    directories = {p for p in installed if p + "/" in before}
    left = sorted(p for p in files if p in after)
    checks.expect(not left, f"files of the package left: {left}")
    remaining = sorted(p for p in directories if p + "/" in after)
    owners = ""
    if remaining:
        owners = subprocess.run(["chroot", str(root), "dpkg-query", "--search",
                                 *["/" + d for d in remaining]],
                                capture_output=True, text=True).stdout
    owned = {line.split(": ", 1)[1][1:] for line in owners.splitlines() if ": /" in line}
    orphans = [d for d in remaining if d not in owned]
    checks.expect(not orphans, f"directories of the package that no package owns: {orphans}")
    records = sorted(p for p in after if p.startswith(f"var/lib/dpkg/info/{PACKAGE}."))
    checks.expect(not records, f"dpkg records of the package left: {records}")
    new = sorted(p for p in after - before if not p.startswith(NOT_THE_PACKAGES))
    checks.expect(not new, f"left outside the user's own files: {new}")
    say(f"after the purge: checked {len(files)} files and {len(directories)} directories of "
        f"the package and {len(after)} paths of the root")


def main(source, work, version):
    if os.geteuid() != 0:
        say("the package test needs root (debootstrap, chroot, namespaces): skipped")
        return 77
    took = Stopwatch()
    checks = Checks()
    cache = work / "cache"
    apt_cache = cache / "apt-archives"
    (apt_cache / "partial").mkdir(parents=True, exist_ok=True)

    deb = build_package(source, work, version, checks)
    sources = debian_sources()
    base = cached_root(cache, sources)
    run_dir = Path(tempfile.mkdtemp(prefix="run.", dir=work))
    root = run_dir / "root"
    try:
        copied = Stopwatch()
        run(["cp", "-a", "--reflink=auto", str(base), str(root)])
        say(f"fresh root copied in {copied}")
        host = production_host(source)
        uid = prepare_root(root, sources, host, make_certificates(run_dir, host))

        shutil.copyfile(deb, root / "tmp" / deb.name)
        installing = Stopwatch()
        in_namespace("install", root, apt_cache, deb.name)
        say(f"installed with apt-get in {installing}")
        (root / "tmp" / deb.name).unlink()
        installed = installed_paths(root, checks)
        entry = desktop_entry(root)
        before = snapshot(root)

        running = Stopwatch()
        in_namespace("run", root, run_dir, uid, network=True)
        say(f"ran the installed program in {running}")
        check_run(json.loads((run_dir / "run.json").read_text()), entry, version, checks)
        users = sorted(p for p in snapshot(root) - before if p.startswith(f"home/{USER}/"))
        say(f"the user's own files after the run: {users}")

        purging = Stopwatch()
        in_namespace("purge", root)
        say(f"purged in {purging}")
        check_purged(root, installed, before, snapshot(root), checks)
    finally:
        shutil.rmtree(run_dir)

    say(f"package test took {took}")
    if checks.failed:
        say(f"{len(checks.failed)} checks failed")
        return 1
    return 0


if __name__ == "__main__":
    try:
        if len(sys.argv) > 2 and sys.argv[1] == "--phase":
            PHASES[sys.argv[2]](*sys.argv[3:])
            sys.exit(0)
        if len(sys.argv) != 4:
            sys.exit(__doc__)
        sys.exit(main(Path(sys.argv[1]).resolve(), Path(sys.argv[2]).resolve(), sys.argv[3]))
    except (Failure, subprocess.CalledProcessError, subprocess.TimeoutExpired) as error:
        say(f"FAILED: {error}")
        sys.exit(1)

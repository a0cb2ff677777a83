#!/usr/bin/env python3
"""Development server for the stand-in kitchen display.

Serves devapp/static/ on the development origin, and the repository's js/
folder (the page module tovira.js) under /js/. Any other path that is not one
of the static files gets the page itself, so "/kds", "/expo" or any other
route the shell opens shows the application, as the hosted one would.
"""
import argparse
import http.server
import mimetypes
import pathlib

STATIC = pathlib.Path(__file__).resolve().parent / "static"
MODULES = pathlib.Path(__file__).resolve().parent.parent / "js"
PAGE = "index.html"


def file_under(root, name):
    """The file `name` names inside `root`, or None: nothing outside it is served."""
    if not name:
        return None
    candidate = (root / name).resolve()
    if root not in candidate.parents or not candidate.is_file():
        return None
    return candidate


class StandInHandler(http.server.BaseHTTPRequestHandler):
    server_version = "ToviraStandIn/1.0"

    def do_GET(self):
        self._serve(send_body=True)

    def do_HEAD(self):
        self._serve(send_body=False)

    def _serve(self, send_body):
        path = self.path.split("?", 1)[0].split("#", 1)[0]
        if path.startswith("/js/"):
            # A missing module must fail as one: the page's HTML instead would
            # only show up as a MIME type error.
            candidate = file_under(MODULES, path[len("/js/"):])
            if candidate is None:
                self._not_found(send_body)
                return
        else:
            candidate = file_under(STATIC, path.lstrip("/")) or STATIC / PAGE
        body = candidate.read_bytes()
        ctype = mimetypes.guess_type(candidate.name)[0] or "application/octet-stream"
        if ctype.startswith("text/") or ctype == "application/javascript":
            ctype += "; charset=utf-8"
        self.send_response(200)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        # The page changes while it is being worked on; never serve a stale copy.
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        if send_body:
            self.wfile.write(body)

    def _not_found(self, send_body):
        body = b"not found\n"
        self.send_response(404)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if send_body:
            self.wfile.write(body)

    def log_message(self, fmt, *args):
        if self.server.verbose:
            super().log_message(fmt, *args)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=3000)
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()
    mimetypes.add_type("application/javascript", ".js")
    mimetypes.add_type("application/javascript", ".mjs")
    server = http.server.ThreadingHTTPServer((args.host, args.port), StandInHandler)
    server.verbose = args.verbose
    print(f"stand-in web application on http://{args.host}:{args.port}/kds", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()

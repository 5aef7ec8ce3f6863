# SPDX-FileCopyrightText: 2026 The K2N developers
# SPDX-License-Identifier: MIT
"""Serves a built K2N site on 127.0.0.1 with the types and headers it needs:
application/wasm for the module, and the page's Content-Security-Policy
(the one its index.html states) on every file, so that it holds for the
worker's scripts too. Used by scripts/serve-web.sh and the page tests.
Usage: serve.py SITE_FOLDER PORT (PORT 0 picks a free one and prints it)."""
import functools
import html
import http.server
import pathlib
import re
import sys


def page_policy(folder):
    """The policy in the page's <meta http-equiv="Content-Security-Policy">, or None."""
    page = (pathlib.Path(folder) / "index.html").read_text(encoding="utf-8")
    found = re.search(r'<meta\s+http-equiv="Content-Security-Policy"\s+content="([^"]*)"', page)
    return html.unescape(found.group(1)) if found else None


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript", ".svg": "image/svg+xml"}

    policy = None

    def end_headers(self):
        if self.policy:
            self.send_header("Content-Security-Policy", self.policy)
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, *args):
        pass


def main():
    folder, port = sys.argv[1], int(sys.argv[2])
    Handler.policy = page_policy(folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), functools.partial(Handler, directory=folder))
    print(f"http://127.0.0.1:{server.server_address[1]}/", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()

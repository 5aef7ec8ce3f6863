# SPDX-FileCopyrightText: 2026 The K2N developers
# SPDX-License-Identifier: MIT
"""Serves a built K2N site on 127.0.0.1 with the types and headers it needs:
application/wasm for the module, and the page's Content-Security-Policy
also on the worker's scripts. Used by scripts/serve-web.sh and the page
tests.  Usage: serve.py SITE_FOLDER PORT (PORT 0 picks a free one and prints it)."""
import functools
import http.server
import sys

POLICY = ("default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self'; "
          "style-src 'self'; img-src 'self' blob:; connect-src 'self'; object-src 'none'; "
          "base-uri 'none'; form-action 'none'")


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript", ".svg": "image/svg+xml"}

    def end_headers(self):
        self.send_header("Content-Security-Policy", POLICY)
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, *args):
        pass


def main():
    folder, port = sys.argv[1], int(sys.argv[2])
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), functools.partial(Handler, directory=folder))
    print(f"http://127.0.0.1:{server.server_address[1]}/", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()

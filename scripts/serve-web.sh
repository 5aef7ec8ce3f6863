#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The K2N developers
# SPDX-License-Identifier: MIT
# Builds the K2N page and serves it on http://127.0.0.1:PORT/ for a local
# try (default port 8011). Stop with Ctrl+C.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
port="${1:-8011}"
"$root/scripts/build-web.sh"
echo "Serving the K2N page on http://127.0.0.1:$port/"
exec python3 "$root/web/serve.py" "$root/build/web/site" "$port"

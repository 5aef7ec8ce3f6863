#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The K2N developers
# SPDX-License-Identifier: MIT
# Builds the K2N page: the conversion engine compiled to WebAssembly with
# Debian's emscripten, and the static site around it.
#   scripts/build-web.sh [OUTDIR]     (default build/web/site)
# OUTDIR then holds everything a static host needs; nothing is loaded from
# any other host.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(realpath -m "${1:-$root/build/web/site}")"
wasm_build="$root/build/web/wasm"

"$root/scripts/install-deps.sh" web
# Debian's emscripten runs its tools with the system's node, which finds
# their modules only here.
export NODE_PATH=/usr/share/nodejs

emcmake cmake -S "$root" -B "$wasm_build" -DCMAKE_BUILD_TYPE=Release \
  -DK2N_BUILD_WINDOW=OFF -DK2N_BUILD_TESTS=OFF -DK2N_WERROR=ON >/dev/null
cmake --build "$wasm_build" -j"$(nproc)" --target k2n_web

# The page tests' browser driver, accessibility checker and zip reader,
# from npm (never a browser: the tests drive Debian's chromium). Installed
# again whenever the lock file differs from the one last installed.
lock_sum="$(sha256sum "$root/web/package-lock.json" | cut -d' ' -f1)"
installed_sum="$(cat "$root/web/node_modules/.k2n-lock-sum" 2>/dev/null || true)"
if [ "$lock_sum" != "$installed_sum" ]; then
  (cd "$root/web" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
  echo "$lock_sum" >"$root/web/node_modules/.k2n-lock-sum"
fi

mkdir -p "$out"
cp "$root"/web/site/{index.html,style.css,app.js,worker.js,staging.js,source.js,copier.js,zip.js} "$out/"
cp "$wasm_build/web/k2n.js" "$wasm_build/web/k2n.wasm" "$out/"
# The program's fixed texts as the window translates them, and the page's own.
python3 "$root/web/translations.py" "$root/window/translations" "$root/web/page_texts.json" "$root/web/site" "$out/texts.js"
cp "$root/resources/icons/k2n.svg" "$out/k2n.svg"
# The service worker's cache is named after the site's content.
hash="$(cat "$out"/{index.html,style.css,app.js,worker.js,staging.js,source.js,copier.js,zip.js,texts.js,k2n.js,k2n.wasm,k2n.svg} | sha256sum | cut -c1-16)"
sed "s/@SITE_HASH@/$hash/" "$root/web/site/sw.js" >"$out/sw.js"
echo "K2N page built in $out"

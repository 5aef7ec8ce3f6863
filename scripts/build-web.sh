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

emcmake cmake -S "$root" -B "$wasm_build" -DCMAKE_BUILD_TYPE=MinSizeRel \
  -DK2N_BUILD_WINDOW=OFF -DK2N_BUILD_TESTS=OFF -DK2N_WERROR=ON >/dev/null
cmake --build "$wasm_build" -j"$(nproc)" --target k2n_web

# The zip library and the page tests' browser driver, from npm.
if [ ! -f "$root/web/node_modules/fflate/umd/index.js" ] || [ ! -d "$root/web/node_modules/playwright-core" ]; then
  (cd "$root/web" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi

mkdir -p "$out"
cp "$root"/web/site/{index.html,style.css,app.js,worker.js,staging.js} "$out/"
cp "$wasm_build/web/k2n.js" "$wasm_build/web/k2n.wasm" "$out/"
cp "$root/web/node_modules/fflate/umd/index.js" "$out/fflate.js"
cp "$root/resources/icons/k2n.svg" "$out/k2n.svg"
# The service worker's cache is named after the site's content.
hash="$(cat "$out"/{index.html,style.css,app.js,worker.js,staging.js,k2n.js,k2n.wasm,fflate.js,k2n.svg} | sha256sum | cut -c1-16)"
sed "s/@SITE_HASH@/$hash/" "$root/web/site/sw.js" >"$out/sw.js"
echo "K2N page built in $out"

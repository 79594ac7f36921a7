#!/usr/bin/env bash
# Builds the release tree (or brings it up to date) and draws README's pictures of the
# desktop window, of an exported web page (drawn by headless Chromium) and of the phone
# program into docs/screenshots/.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${BUILD:-build}"
JOBS="${JOBS:-$(nproc)}"
OUT="${1:-docs/screenshots}"

if [ ! -f "$BUILD/release/build.ninja" ]; then
  cmake -S . -B "$BUILD/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSMSKEEP_TESTS=OFF
fi
cmake --build "$BUILD/release" -j "$JOBS" --target chatledger_screenshots parcelkeep_screenshots
page_dir="$(mktemp -d)"
trap 'rm -rf "$page_dir"' EXIT
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "./$BUILD/release/bin/chatledger_screenshots" "$OUT" \
  "$page_dir/web-page.html" "$page_dir/pictures.html"
chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --user-data-dir="$page_dir/profile" \
  --window-size=900,1000 --screenshot="$OUT/web-page.png" "file://$page_dir/web-page.html" > /dev/null 2>&1
# The pictures load lazily: a time budget lets them arrive before the picture is taken.
chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --user-data-dir="$page_dir/profile" \
  --virtual-time-budget=5000 --window-size=900,1000 --screenshot="$OUT/web-page-pictures.png" \
  "file://$page_dir/pictures.html" > /dev/null 2>&1
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "./$BUILD/release/bin/parcelkeep_screenshots" "$OUT"

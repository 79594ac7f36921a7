#!/usr/bin/env bash
# Builds the release tree (or brings it up to date) and draws README's pictures of the
# desktop window and of the phone program into docs/screenshots/.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${BUILD:-build}"
JOBS="${JOBS:-$(nproc)}"
OUT="${1:-docs/screenshots}"

if [ ! -f "$BUILD/release/build.ninja" ]; then
  cmake -S . -B "$BUILD/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSMSKEEP_TESTS=OFF
fi
cmake --build "$BUILD/release" -j "$JOBS" --target chatledger_screenshots parcelkeep_screenshots
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "./$BUILD/release/bin/chatledger_screenshots" "$OUT"
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "./$BUILD/release/bin/parcelkeep_screenshots" "$OUT"

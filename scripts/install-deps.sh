#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and runs with, when any is missing.
# With "deb", also the tools that check a Debian package (make deb).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config file
  clang libclang-rt-dev
  libsqlite3-dev sqlite3
  libssl-dev
  libexpat1-dev
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
  libgtest-dev libgmock-dev
  chromium poppler-utils
  tzdata
)
if [ "${1:-}" = deb ]; then
  packages+=(lintian desktop-file-utils)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"

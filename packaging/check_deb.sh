#!/usr/bin/env bash
# What Debian's tools say of the package `make deb` built in BUILD_DIR: its menu
# entries (desktop-file-validate) and the package as a whole (lintian, every tag shown;
# an error fails).
#
#   check_deb.sh BUILD_DIR
set -euo pipefail

debs=("$1"/smskeep_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "no single package in $1: ${debs[*]}" >&2; exit 1; }
deb="${debs[0]}"
entries="$(mktemp -d)"
trap 'rm -rf "$entries"' EXIT
dpkg-deb -x "$deb" "$entries"
desktop-file-validate "$entries"/usr/share/applications/*.desktop
echo "desktop-file-validate: the menu entries are valid"
status=0
report="$(lintian --info --display-info --pedantic --fail-on error "$deb" 2>&1)" || status=$?
# Root is warned against only because lintian unpacks what it is given.
grep -v "^running with root privileges" <<<"$report" || true
[ "$status" -eq 0 ] || { echo "lintian reports errors in $deb" >&2; exit 1; }
echo "lintian: no errors in $deb"

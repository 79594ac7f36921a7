#!/usr/bin/env bash
# Builds the Debian package from a build tree, unpacks it (dpkg-deb -x) into a
# temporary folder and uses it from there as a user would after installing it: both
# command lines, both windows on the offscreen platform, their data in the user's data
# home. Checks too what the package declares: its fields, its files, menu entries with
# one main category each, stripped programs, and Depends that bring every library the
# programs load.
#
#   deb_test.sh BUILD_DIR CPACK VERSION
set -euo pipefail

build="$1"
cpack="$2"
version="$3"
work="$(mktemp -d "${TMPDIR:-/tmp}/smskeep-deb-test.XXXXXX")"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# --- The package -------------------------------------------------------------------
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
debs=("$work"/cpack/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made ${#debs[@]} packages: ${debs[*]}"
deb="${debs[0]}"
[ "$(basename "$deb")" = "smskeep_${version}_$(dpkg --print-architecture).deb" ] || fail "package named $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = smskeep ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
for name in Maintainer Section Priority Description Depends; do
  [ -n "$(field "$name")" ] || fail "no $name field"
done
[[ "$(field Maintainer)" == ?*" <"?*"@"?*">" ]] || fail "Maintainer: $(field Maintainer)"
[ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 3 ] || fail "the description has no long text"

root="$work/root"
dpkg-deb -x "$deb" "$root"
programs=(chatledger chatledger-cli parcelkeep parcelkeep-cli)
for path in "${programs[@]/#/usr/bin/}" \
  usr/share/applications/{chatledger,parcelkeep}.desktop \
  usr/share/icons/hicolor/scalable/apps/{chatledger,parcelkeep}.svg \
  "${programs[@]/#/usr/share/man/man1/}" \
  usr/share/doc/smskeep/copyright usr/share/doc/smskeep/changelog.gz; do
  case "$path" in usr/share/man/*) path="$path.1.gz" ;; esac
  [ -f "$root/$path" ] || fail "the package lacks /$path"
done
for program in "${programs[@]}"; do
  ! readelf -S "$root/usr/bin/$program" | grep -q '\.symtab' || fail "$program is not stripped"
  gzip -dc "$root/usr/share/man/man1/$program.1.gz" | grep -q "^\.SH NAME" || fail "$program.1.gz is no manual page"
done
gzip -dc "$root/usr/share/man/man1/chatledger-cli.1.gz" | grep -q "^  delete\\\\-contact ADDRESS" ||
  fail "chatledger-cli's manual page does not carry its --help"
if gzip -dc "$root"/usr/share/man/man1/*-cli.1.gz | grep -q "used without"; then
  fail "a manual page names the places of the machine that built it"
fi

# A menu shows an entry under each main category it names: exactly one each.
main_categories="AudioVideo Audio Video Development Education Game Graphics Network Office Science Settings System Utility"
for program in chatledger parcelkeep; do
  entry="$root/usr/share/applications/$program.desktop"
  grep -qx "Exec=/usr/bin/$program" "$entry" || fail "$program.desktop does not start /usr/bin/$program"
  categories="$(sed -n 's/^Categories=//p' "$entry")"
  count=0
  for category in ${categories//;/ }; do
    [[ " $main_categories " == *" $category "* ]] && count=$((count + 1))
  done
  [ "$count" -eq 1 ] || fail "$program.desktop names $count main categories: $categories"
done

# --- Depends ------------------------------------------------------------------------
# Package names in a Depends field, every alternative counted.
names_of() { tr ',|' '\n\n' | sed -e 's/(.*)//' -e 's/:any//' -e 's/[[:space:]]//g' | grep -v '^$' || true; }
declared="$(field Depends | names_of | sort -u)"
declare -A declared_set=() closure=()
for package in $declared; do declared_set[$package]=1 closure[$package]=1; done
# With what they depend on in turn, as installed here (one query a level).
queue="$declared"
while [ -n "$queue" ]; do
  next=""
  # shellcheck disable=SC2086
  for dep in $(dpkg-query -W -f='${Depends}, ${Pre-Depends}\n' $queue 2>/dev/null | names_of | sort -u); do
    [ -n "${closure[$dep]+x}" ] || { closure[$dep]=1; next+=" $dep"; }
  done
  queue="$next"
done

declare -A ldd_of=() owner=()
for program in "${programs[@]}"; do
  ldd_of[$program]="$(ldd "$root/usr/bin/$program")"
  ! grep -q "not found" <<<"${ldd_of[$program]}" || fail "$program: $(grep "not found" <<<"${ldd_of[$program]}")"
done
libraries() { awk '$2 == "=>" { print $3 } $1 ~ /^\// { print $1 }' <<<"${ldd_of[$1]}"; }
# The package that holds each library, as dpkg knows it: under the path ldd gives, the
# file it links to, or the same path with or without the merged /usr (one query a form).
mapfile -t paths < <(for program in "${programs[@]}"; do libraries "$program"; done | sort -u)
for form in 0 1 2 3; do
  declare -A path_of=()
  for path in "${paths[@]}"; do
    [ -z "${owner[$path]+x}" ] || continue
    case $form in
      0) candidate="$path" ;;
      1) candidate="$(readlink -f "$path")" ;;
      2) candidate="${path#/usr}" ;;
      3) candidate="/usr$path" ;;
    esac
    path_of[$candidate]="$path"
  done
  [ ${#path_of[@]} -gt 0 ] || break
  while IFS= read -r line; do
    [[ "$line" == *": /"* ]] || continue
    file="${line##*: }"
    first="${line%%: /*}"
    first="${first%%,*}"
    [ -z "${path_of[$file]+x}" ] || owner[${path_of[$file]}]="${first%%:*}"
  done < <(dpkg-query -S "${!path_of[@]}" 2>/dev/null || true)
  unset path_of
done

for program in "${programs[@]}"; do
  # What the program needs itself must be declared itself.
  for needed in $(readelf -d "$root/usr/bin/$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path="$(awk -v n="$needed" '$1 == n && $2 == "=>" { print $3 }' <<<"${ldd_of[$program]}")"
    [ -n "$path" ] || fail "$program: ldd does not resolve $needed"
    package="${owner[$path]:-}"
    [ -n "$package" ] || fail "no package holds $path"
    [ -n "${declared_set[$package]+x}" ] || fail "$program needs $needed of $package, which Depends lacks"
  done
  # What those libraries need in turn must come with what is declared.
  for path in $(libraries "$program"); do
    package="${owner[$path]:-}"
    [ -n "$package" ] || fail "no package holds $path"
    [ -n "${closure[$package]+x}" ] || fail "$program loads $path of $package, which Depends does not bring"
  done
done

# --- The command lines --------------------------------------------------------------
home="$work/home"
data="$work/data"
mkdir -p "$home"
# How the programs are run: in a home and data home of their own, without a display.
# An array, so that a window started in the background is the process the shell names.
user_environment() {
  environment=(env -u PARCELKEEP_PHONE_DIR HOME="$home" XDG_DATA_HOME="$data" XDG_CONFIG_HOME="$work/config"
    XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen)
}
run() {
  user_environment
  "${environment[@]}" "$@"
}
bin="$root/usr/bin"
unpacked_files() { (cd "$root" && find . | sort); }
before="$(unpacked_files)"

help="$(run "$bin/chatledger-cli" --help)"
grep -qx "Store used without --store: $data/Chatledger/db2.smsdb2" <<<"$help" || fail "chatledger-cli --help: $help"
help="$(run "$bin/parcelkeep-cli" --help)"
grep -qx "Phone used without --phone: $data/Parcelkeep/phone" <<<"$help" || fail "parcelkeep-cli --help: $help"
grep -qx "Settings used without --settings: $data/Parcelkeep/settings.dat" <<<"$help" ||
  fail "parcelkeep-cli --help: $help"
[ ! -e "$data" ] || fail "--help made $data"

run "$bin/parcelkeep-cli" store demo 20 >/dev/null
run "$bin/parcelkeep-cli" settings 11111 >/dev/null
backup="$data/Parcelkeep/phone/files/My Documents/demo.usms"
run "$bin/parcelkeep-cli" backup usms "$backup" | grep -qx "Backup Completed." || fail "the backup failed"
imported="$(run "$bin/chatledger-cli" import "$backup")"
grep -q "20 added" <<<"$imported" || fail "the import did not add 20 messages: $imported"
listed="$(run "$bin/chatledger-cli" list --folder Inbox)"
[ "$(grep -c $'\t' <<<"$listed")" -ge 1 ] || fail "chatledger-cli list shows no message: $listed"

for file in Chatledger/db2.smsdb2 Parcelkeep/settings.dat Parcelkeep/phone/message-store.db; do
  [ -f "$data/$file" ] || fail "$file is not in the data home"
done
for dir in Chatledger Parcelkeep Parcelkeep/phone; do
  [ "$(stat -c %a "$data/$dir")" = 700 ] || fail "$dir has the mode $(stat -c %a "$data/$dir")"
done
[ "$(od -An -tx1 "$data/Parcelkeep/settings.dat" | tr -d ' \n')" = 0101010101 ] || fail "settings.dat is wrong"
# Without XDG_DATA_HOME the store goes into ~/.local/share.
env -u XDG_DATA_HOME HOME="$home" "$bin/chatledger-cli" tree >/dev/null
[ -f "$home/.local/share/Chatledger/db2.smsdb2" ] || fail "without XDG_DATA_HOME the store is not in ~/.local/share"

# --- The windows --------------------------------------------------------------------
# A window is up when its start has made its data and its thread waits for events;
# then it is ended. The time limit only ends a test that hangs.
waits_for_events() {
  local wchan syscall
  wchan="$(cat "/proc/$1/wchan" 2>/dev/null || true)"
  [[ "$wchan" == *poll* ]] && return 0
  syscall="$(cut -d' ' -f1 "/proc/$1/syscall" 2>/dev/null || true)"
  [ "$syscall" = 7 ] || [ "$syscall" = 271 ]  # poll, ppoll on x86-64
}
window_comes_up() {
  local program="$1" made="$2" log="$work/$1.log" pid status
  user_environment
  "${environment[@]}" "$bin/$program" >"$log" 2>&1 &
  pid=$!
  pids+=("$pid")
  local deadline=$((SECONDS + 300))
  until [ -e "$made" ] && waits_for_events "$pid"; do
    kill -0 "$pid" 2>/dev/null || { cat "$log"; fail "$program ended before its window was up"; }
    [ "$SECONDS" -lt "$deadline" ] || { cat "$log"; fail "$program's window did not come up"; }
    sleep 0.1
  done
  kill -TERM "$pid"
  status=0
  wait "$pid" || status=$?
  [ "$status" -eq 143 ] || { cat "$log"; fail "$program ended with $status instead of by the signal"; }
}
# The store holds the import; only the window builds its search file.
window_comes_up chatledger "$data/Chatledger/db2.smsdb2-search"
data="$work/data-window"
window_comes_up parcelkeep "$data/Parcelkeep/phone/registry.txt"

[ "$(unpacked_files)" = "$before" ] || fail "a program wrote beside itself: $(diff <(echo "$before") <(unpacked_files))"
echo "smskeep_${version} unpacked, run from $root, its data in the data home: all well"

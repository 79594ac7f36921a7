#!/usr/bin/env bash
# Fills a fresh simulated phone with demo messages, backs it up as Parcelkeep would,
# imports the backup into Chatledger's store beside the program and starts Chatledger
# on it. Messages already in that store are skipped, so running it again adds nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${BUILD:-build}"
BIN="$BUILD/release/bin"
DEMO="$BUILD/demo"
PHONE="$DEMO/phone"
BACKUP="$PHONE/files/My Documents/demo.usms"

rm -rf "$DEMO"
mkdir -p "$DEMO"
"$BIN/parcelkeep-cli" store demo 500 --phone "$PHONE"
"$BIN/parcelkeep-cli" settings 11111 --settings "$DEMO/settings.dat"
"$BIN/parcelkeep-cli" backup usms "$BACKUP" --phone "$PHONE" --settings "$DEMO/settings.dat"
"$BIN/chatledger-cli" import "$BACKUP"
echo "The demo phone is in $PHONE (PARCELKEEP_PHONE_DIR=$PHONE $BIN/parcelkeep opens it)."
exec "$BIN/chatledger"

#!/usr/bin/env bash
# Screenshots of the main window in the real host (light and dark mode) into the given folder
# (default: ./host-screenshots). Builds the host first so the pictures show the current pages.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="$(realpath -m "${1:-host-screenshots}")"
bash "$root/scripts/build.sh" >/dev/null
exec bash "$root/scripts/with-desktop.sh" node "$root/bench/screenshots/host-screenshots.js" "$out"

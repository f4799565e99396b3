#!/usr/bin/env bash
# Installs what is missing, builds, makes sure the account service answers on its default
# loopback port (starting it in the background when nothing does) and starts Kestrin.
# Extra arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh

port=$(sed -n 's/^KESTRIN_SERVICE_PORT:STRING=//p' build/CMakeCache.txt)
port=${port:-8787}
bash scripts/start-service.sh "$port" >/dev/null || echo "run: continuing without the account service" >&2
exec ./build/host/kestrin "$@"

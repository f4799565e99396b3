#!/usr/bin/env bash
# Installs what is missing, builds the host and starts Kestrin. Extra arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
exec ./build/host/kestrin "$@"

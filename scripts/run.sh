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
answers() { (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; }
if ! answers; then
  state="${XDG_DATA_HOME:-$HOME/.local/share}/kestrin-service"
  mkdir -p "$state"
  # The service outlives this run so the next start finds it; its log holds the sign-in codes.
  nohup ./build/service/kestrin-service --listen "127.0.0.1:$port" >>"$state/service.log" 2>&1 &
  for _ in $(seq 50); do answers && break; sleep 0.1; done
  answers || echo "run: the account service did not start; see $state/service.log" >&2
fi
exec ./build/host/kestrin "$@"

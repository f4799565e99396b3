#!/usr/bin/env bash
# Starts the built account service in the background on loopback port PORT unless something
# already answers there; prints "started PID" when it started one. Its folder and log are
# private to the user: in the default --sms log mode the log holds live sign-in codes.
set -euo pipefail
cd "$(dirname "$0")/.."
port=$1
answers() { (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; }
answers && exit 0
state="${XDG_DATA_HOME:-$HOME/.local/share}/kestrin-service"
umask 077
mkdir -p "$state"
chmod 700 "$state"
touch "$state/service.log"
chmod 600 "$state/service.log"
# The service outlives this run so the next start finds it.
nohup ./build/service/kestrin-service --listen "127.0.0.1:$port" >>"$state/service.log" 2>&1 &
pid=$!
for _ in $(seq 50); do answers && break; sleep 0.1; done
if answers; then echo "started $pid"; else echo "the account service did not start; see $state/service.log" >&2; exit 1; fi

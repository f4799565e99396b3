#!/usr/bin/env bash
# Builds the account service and the host core's unit tests with AddressSanitizer (with UBSan)
# and with ThreadSanitizer, each in its own build folder (build-asan, build-tsan), and runs the
# host unit tests and service tests on SQLite against them. Any sanitizer report fails the run.
#   bash scripts/test-sanitized.sh [address|thread]...     (both when none is named)
set -uo pipefail
cd "$(dirname "$0")/.."

kinds=("$@")
[ "${#kinds[@]}" -gt 0 ] || kinds=(address thread)
# The service tests that exercise what sanitizers find: concurrent writers and sign-ins, the HTTP
# layer's limits and budget, faults, and a stop while housekeeping runs. All of tests/service
# under a sanitizer takes too long to run every time.
service_tests=(tests/service/sync.test.js tests/service/sync-transfer.test.js tests/service/auth.test.js
  tests/service/http-limits.test.js tests/service/faults.test.js tests/service/shutdown.test.js)

status=0
for kind in "${kinds[@]}"; do
  case "$kind" in
    address) dir=build-asan ;;
    thread) dir=build-tsan ;;
    *) echo "unknown sanitizer: $kind" >&2; exit 2 ;;
  esac
  echo "--- $kind sanitizer ($dir)"
  # Unoptimised: these builds cost far less time, and the sanitizers see the same faults.
  if ! cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DKESTRIN_SANITIZE="$kind" >/dev/null ||
     ! cmake --build "$dir" -j "$(nproc)" --target kestrin-service host_core_tests; then
    status=1
    continue
  fi
  reports=$(mktemp -d)
  export ASAN_OPTIONS="log_path=$reports/report" UBSAN_OPTIONS="log_path=$reports/report:print_stacktrace=1"
  export TSAN_OPTIONS="log_path=$reports/report:second_deadlock_stack=1"
  "$dir/tests/host/host_core_tests" --gtest_brief=1 || status=1
  KESTRIN_SERVICE_BINARY="$PWD/$dir/service/kestrin-service" node --test "${service_tests[@]}" || status=1
  if compgen -G "$reports/report.*" >/dev/null; then
    echo "--- $kind sanitizer reports:"
    cat "$reports"/report.*
    status=1
  fi
  rm -rf "$reports"
  unset ASAN_OPTIONS UBSAN_OPTIONS TSAN_OPTIONS
done
exit "$status"

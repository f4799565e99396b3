#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test suite: host unit tests (CTest),
# packaging (install, desktop entry, metainfo, both Debian packages, the installed service),
# page-logic tests, browser tests, real-host desktop tests and the account service tests (once on
# SQLite, once on a private PostgreSQL server), then the service and host core again built with
# AddressSanitizer and with ThreadSanitizer. Exits non-zero if any fails.
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh --test || exit 1
bash scripts/build.sh || exit 1

failed=()
run_suite() {
  local name=$1; shift
  echo "=== $name"
  if "$@"; then echo "=== $name: passed"; else echo "=== $name: FAILED"; failed+=("$name"); fi
}

# The credential-store tests need a Secret Service, so CTest runs inside the private desktop.
run_suite "host unit tests" bash scripts/with-desktop.sh ctest --test-dir build --output-on-failure
run_suite "packaging" bash scripts/check-packaging.sh
run_suite "page-logic tests" node --test tests/page/
run_suite "browser tests" node --test --test-concurrency=1 tests/browser/
run_suite "desktop tests" bash scripts/with-desktop.sh node --test --test-concurrency=1 tests/desktop/
run_suite "service tests" bash -c 'node --test tests/service/; sqlite=$?
  bash scripts/with-postgres.sh node --test tests/service/; postgres=$?
  [ "$sqlite" -eq 0 ] && [ "$postgres" -eq 0 ]'
run_suite "sanitizer builds" bash scripts/test-sanitized.sh

if [ "${#failed[@]}" -gt 0 ]; then
  echo "failed suites: ${failed[*]}"
  exit 1
fi
echo "all suites passed"

#!/usr/bin/env bash
# The installed kestrin-service package at work, run by scripts/check-packaging.sh as root in a
# private mount namespace. ROOT holds both packages unpacked, WORK/control the service package's
# maintainer scripts, and WORK/{etc,var}-{upper,work} the scratch layers; NODE runs the smoke test.
# Nothing outside the namespace changes: writes to /etc and /var/lib land in the scratch layers.
set -euo pipefail
smoke=$(dirname "$0")/service-smoke.js
fail() { echo "installed service: $*" >&2; exit 1; }

mount -t overlay overlay -o "lowerdir=$ROOT/usr:/usr" /usr
mount -t overlay overlay -o "lowerdir=$ROOT/etc:/etc,upperdir=$WORK/etc-upper,workdir=$WORK/etc-work" /etc
mount -t overlay overlay -o "lowerdir=/var/lib,upperdir=$WORK/var-upper,workdir=$WORK/var-work" /var/lib

# The package's postinst, as dpkg runs it on a first installation: the system user from the
# sysusers entry, the database folder and the configuration file's owner from the tmpfiles entry.
sh "$WORK/control/postinst" configure ""
getent passwd kestrin-service | grep -q ':Kestrin account service:/var/lib/kestrin-service:/usr/sbin/nologin$' ||
  fail "no system user kestrin-service: $(getent passwd kestrin-service)"
[ "$(stat -c '%a %U %G' /var/lib/kestrin-service)" = '750 kestrin-service kestrin-service' ] ||
  fail "the database folder is $(stat -c '%a %U:%G' /var/lib/kestrin-service)"
[ "$(stat -c '%a %U %G' /etc/kestrin-service/kestrin-service.conf)" = '640 root kestrin-service' ] ||
  fail "the configuration file is $(stat -c '%a %U:%G' /etc/kestrin-service/kestrin-service.conf)"

unit=/usr/lib/systemd/system/kestrin-service.service
verify=$(systemd-analyze verify "$unit" 2>&1) || fail "systemd-analyze verify: $verify"
[ -z "$verify" ] || fail "systemd-analyze verify warns: $verify"

# The command line the unit starts, as the unit's user; the configuration comes from its
# installed place, and only the port is chosen here.
read -r -a exec_start <<<"$(sed -n 's/^ExecStart=//p' "$unit")"
as_service=(setpriv --reuid=kestrin-service --regid=kestrin-service --clear-groups --no-new-privs)

# An account made before the first start, in the database the configuration names.
password=smoke-$RANDOM$RANDOM
echo "$password" | "${as_service[@]}" "${exec_start[@]}" admin create-account --username smoke-admin >/dev/null

log=$WORK/service.log
"${as_service[@]}" "${exec_start[@]}" --listen 127.0.0.1:0 2>"$log" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
port=
for _ in $(seq 100); do
  port=$(sed -n 's/^kestrin-service listening on http:\/\/127\.0\.0\.1:\([0-9]*\) .*/\1/p' "$log")
  [ -n "$port" ] && break
  kill -0 "$pid" 2>/dev/null || fail "the service exited"
  sleep 0.1
done
[ -n "$port" ] || fail "the service did not start"
sleep 1
echo "packaging: the installed service at rest: $(awk '/^VmRSS/ { print $2, $3 }' "/proc/$pid/status") resident"
"$NODE" "$smoke" "http://127.0.0.1:$port/api" "$log" smoke-admin "$password"
echo "packaging: the installed service after the smoke test: $(awk '/^VmRSS/ { print $2, $3 }' "/proc/$pid/status") resident"
kill -TERM "$pid"
wait "$pid" || fail "the service did not stop cleanly"
[ "$(stat -c %U /var/lib/kestrin-service/kestrin.db)" = kestrin-service ] || fail "the database is not the service user's"

# Purging the package leaves the accounts database alone.
sh "$WORK/control/postrm" purge
[ -s /var/lib/kestrin-service/kestrin.db ] || fail "purging the package removed the database"

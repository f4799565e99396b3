#!/usr/bin/env bash
# Checks what Kestrin installs and packages. Installs the build into a throw-away folder and
# validates the desktop entry and the AppStream metainfo; builds the Debian packages kestrin and
# kestrin-service and checks their size, contents and dependencies; unpacks both into a throw-away
# root, checks the stripped executables, the manual pages against --help, the systemd unit, and the
# sysusers and tmpfiles entries; then, in a private mount namespace where that root lies over the
# system's /usr, /etc and /var/lib, runs an admin command and starts the installed service as its
# own user with its installed configuration on a random loopback port, and runs the smoke test.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "packaging: $*" >&2; exit 1; }
SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"

# --- Installing into a folder (DESTDIR, as the service's configuration file is an absolute path).
stage=$work/stage
DESTDIR=$stage cmake --install build --prefix /usr >/dev/null
id=com.kestrintodo.app
desktop_files=(usr/bin/kestrin "usr/share/applications/$id.desktop" "usr/share/metainfo/$id.metainfo.xml"
  usr/share/man/man1/kestrin.1.gz)
for size in 16 24 32 48 64 128 256 512; do desktop_files+=("usr/share/icons/hicolor/${size}x${size}/apps/$id.png"); done
service_files=(usr/bin/kestrin-service usr/share/kestrin-service/legal.json usr/share/kestrin-service/static/brand/logo.svg
  usr/lib/systemd/system/kestrin-service.service usr/lib/sysusers.d/kestrin-service.conf
  usr/lib/tmpfiles.d/kestrin-service.conf etc/kestrin-service/kestrin-service.conf usr/share/man/man1/kestrin-service.1.gz)
for f in "${desktop_files[@]}" "${service_files[@]}"; do
  [ -f "$stage/$f" ] || fail "$f was not installed"
done
desktop-file-validate "$stage/usr/share/applications/$id.desktop"
appstreamcli validate --no-net "$stage/usr/share/metainfo/$id.metainfo.xml"
grep -qx 'StartupWMClass=Kestrin' "$stage/usr/share/applications/$id.desktop"

# --- The packages.
(cd build && cpack -G DEB -B "$work/deb" >/dev/null)
desktop_deb=$(ls "$work"/deb/kestrin_*.deb)
service_deb=$(ls "$work"/deb/kestrin-service_*.deb)
ls "$work"/deb/kestrin-dbgsym_*.ddeb "$work"/deb/kestrin-service-dbgsym_*.ddeb >/dev/null || fail "no -dbgsym packages"
for deb in "$desktop_deb" "$service_deb"; do
  echo "packaging: $(basename "$deb"): $(stat -c %s "$deb") bytes, installed $(dpkg-deb -f "$deb" Installed-Size) KiB," \
    "depends on: $(dpkg-deb -f "$deb" Depends)"
done
[ "$(stat -c %s "$desktop_deb")" -le 1048576 ] || fail "$(basename "$desktop_deb") is larger than 1 MB"

has_all() {  # has_all TEXT WHAT ITEM…: every ITEM is in TEXT
  local text=$1 what=$2; shift 2
  for need in "$@"; do [[ "$text" == *"$need"* ]] || fail "$what lacks $need"; done
}
has_all "$(dpkg-deb -f "$desktop_deb" Depends)" "kestrin's Depends" \
  libwebkit2gtk-4.1-0 libgtk-3-0 libsecret-1-0 libdbusmenu-glib4 fonts-noto-cjk
has_all "$(dpkg-deb -f "$service_deb" Depends)" "kestrin-service's Depends" \
  libsqlite3-0 libpq5 libsodium23 systemd-sysusers systemd-tmpfiles
has_all "$(dpkg-deb -c "$desktop_deb")" "kestrin" "${desktop_files[@]/#/./}"
has_all "$(dpkg-deb -c "$service_deb")" "kestrin-service" "${service_files[@]/#/./}"
[[ "$(dpkg-deb -c "$desktop_deb")" != *kestrin-service* ]] || fail "kestrin holds files of the service"
[ "$(dpkg-deb -I "$service_deb" conffiles)" = /etc/kestrin-service/kestrin-service.conf ] ||
  fail "the service's configuration file is not a conffile"
for script in postinst prerm postrm; do
  dpkg-deb -I "$service_deb" "$script" | sh -n || fail "kestrin-service's $script does not parse"
done

# --- Both packages unpacked into a throw-away root.
root=$work/root
dpkg-deb -x "$desktop_deb" "$root"
dpkg-deb -x "$service_deb" "$root"
for exe in kestrin kestrin-service; do
  file "$root/usr/bin/$exe" | grep -q ', stripped' || fail "/usr/bin/$exe is not stripped: $(file -b "$root/usr/bin/$exe")"
done

# Manual pages: they render without warnings and list the options --help lists.
options_of() { grep -o -- '--[a-z][a-z0-9-]*' | sort -u; }
for exe in kestrin kestrin-service; do
  page=$root/usr/share/man/man1/$exe.1.gz
  warnings=$(zcat "$page" | groff -man -Tutf8 -K utf8 -ww -z 2>&1) || fail "groff failed on $exe.1: $warnings"
  [ -z "$warnings" ] || fail "$exe.1 renders with warnings: $warnings"
  diff <("$root/usr/bin/$exe" --help | options_of) <(zcat "$page" | sed 's/\\-/-/g' | options_of) ||
    fail "the manual page of $exe and its --help list different options (< --help, > page)"
done

# The unit, and the user and folders it relies on.
unit=$root/usr/lib/systemd/system/kestrin-service.service
verify=$(MANPATH=$root/usr/share/man systemd-analyze verify --root="$root" "$unit" 2>&1) ||
  fail "systemd-analyze verify: $verify"
[ -z "$verify" ] || fail "systemd-analyze verify warns: $verify"
for setting in NoNewPrivileges=yes ProtectSystem=strict ProtectHome=yes PrivateTmp=yes RestrictAddressFamilies= \
  MemoryMax= StateDirectory=kestrin-service User=kestrin-service; do
  grep -q "^$setting" "$unit" || fail "the unit lacks $setting"
done
systemd-sysusers --root="$root" kestrin-service.conf
grep -q '^kestrin-service:x:[0-9]*:[0-9]*:Kestrin account service:/var/lib/kestrin-service:/usr/sbin/nologin$' \
  "$root/etc/passwd" || fail "sysusers did not make the kestrin-service system user"
systemd-tmpfiles --root="$root" --create kestrin-service.conf
uid=$(awk -F: '$1 == "kestrin-service" { print $3 }' "$root/etc/passwd")
gid=$(awk -F: '$1 == "kestrin-service" { print $3 }' "$root/etc/group")
[ "$(stat -c '%a %u %g' "$root/var/lib/kestrin-service")" = "750 $uid $gid" ] ||
  fail "the database folder is $(stat -c '%a %u:%g' "$root/var/lib/kestrin-service"), not 750 owned by the service user"
[ "$(stat -c '%a %u %g' "$root/etc/kestrin-service/kestrin-service.conf")" = "640 0 $gid" ] ||
  fail "the configuration file is $(stat -c '%a %u:%g' "$root/etc/kestrin-service/kestrin-service.conf"), not 640 root:kestrin-service"

# --- The installed service, started the way the unit starts it. In a private mount namespace the
# root lies over /usr, /etc and /var/lib (writes to /var/lib go to a scratch layer).
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
password=smoke-$RANDOM$RANDOM
mkdir -p "$work/var-upper" "$work/var-work"
chmod 755 "$work"
log=$work/service.log
: >"$log"
$SUDO unshare --mount --propagation private env ROOT="$root" WORK="$work" EXEC_START="$exec_start" \
  PASSWORD="$password" LOG="$log" NODE="$(command -v node)" SMOKE="$PWD/tests/packaging/service-smoke.js" bash -s <<'EOF' || fail "the installed service failed its smoke test (log: $(cat "$log"))"
set -euo pipefail
mount -t overlay overlay -o "lowerdir=$ROOT/usr:/usr" /usr
mount -t overlay overlay -o "lowerdir=$ROOT/etc:/etc" /etc
mount -t overlay overlay -o "lowerdir=$ROOT/var/lib:/var/lib,upperdir=$WORK/var-upper,workdir=$WORK/var-work" /var/lib
as_service() { setpriv --reuid=kestrin-service --regid=kestrin-service --clear-groups --no-new-privs "$@"; }

# An account made before the first start, in the database the installed configuration names.
echo "$PASSWORD" | as_service $EXEC_START admin create-account --username smoke-admin >/dev/null

as_service $EXEC_START --listen 127.0.0.1:0 2>>"$LOG" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
port=
for _ in $(seq 100); do
  port=$(sed -n 's/^kestrin-service listening on http:\/\/127\.0\.0\.1:\([0-9]*\) .*/\1/p' "$LOG")
  [ -n "$port" ] && break
  kill -0 "$pid" 2>/dev/null || { echo "the service exited" >&2; exit 1; }
  sleep 0.1
done
[ -n "$port" ] || { echo "the service did not start" >&2; exit 1; }
grep -q 'database: sqlite:/var/lib/kestrin-service/kestrin.db' "$LOG" || { echo "not on the installed database" >&2; exit 1; }
sleep 1
echo "packaging: the installed service at rest: $(awk '/^VmRSS/ { print $2, $3 }' /proc/$pid/status) resident"
"$NODE" "$SMOKE" "http://127.0.0.1:$port/api" "$LOG" smoke-admin "$PASSWORD"
echo "packaging: the installed service after the smoke test: $(awk '/^VmRSS/ { print $2, $3 }' /proc/$pid/status) resident"
kill -TERM "$pid"
wait "$pid" || { echo "the service did not stop cleanly" >&2; exit 1; }
[ "$(stat -c %U /var/lib/kestrin-service/kestrin.db)" = kestrin-service ] || { echo "the database is not the service user's" >&2; exit 1; }
EOF
echo "packaging: all checks passed"

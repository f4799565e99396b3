#!/usr/bin/env bash
# Checks what Kestrin installs and packages. Installs the build into a throw-away folder and
# validates the desktop entry and the AppStream metainfo; builds the Debian packages kestrin and
# kestrin-service and checks their size, contents and dependencies; unpacks both into a throw-away
# root, checks the stripped executables, the manual pages against --help and the unit's sandbox;
# then, in a private mount namespace where that root lies over the system's, runs
# the service package's postinst and starts the installed service (tests/packaging/installed-service.sh).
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

# The unit's sandbox (systemd-analyze verify runs below, where the unit's executable and manual
# page are in their installed places).
unit=$root/usr/lib/systemd/system/kestrin-service.service
for setting in NoNewPrivileges=yes ProtectSystem=strict ProtectHome=yes PrivateTmp=yes RestrictAddressFamilies= \
  MemoryMax= StateDirectory=kestrin-service User=kestrin-service; do
  grep -q "^$setting" "$unit" || fail "the unit lacks $setting"
done
exposure=$(systemd-analyze security --offline=true --threshold=20 "$unit" | sed -n 's/^→ Overall exposure level for .*: //p') ||
  fail "the unit's sandbox is weaker than systemd's \"OK\" band: exposure $exposure"
echo "packaging: the unit's exposure level (systemd-analyze security): $exposure"

# --- The installed service, in a private mount namespace where the root lies over /usr and /etc
# and writes to /etc and /var/lib go to scratch layers: the package's postinst makes the user and
# the database folder, then the service starts as the unit starts it (tests/packaging/installed-service.sh).
mkdir -p "$work/control" "$work"/{etc,var}-{upper,work}
dpkg-deb -e "$service_deb" "$work/control"
chmod 755 "$work"
$SUDO unshare --mount --propagation private env ROOT="$root" WORK="$work" NODE="$(command -v node)" \
  bash tests/packaging/installed-service.sh || fail "the installed service failed (log: $(cat "$work/service.log" 2>/dev/null))"
echo "packaging: all checks passed"

#!/usr/bin/env bash
# Installs the built host into a temporary prefix, validates the desktop entry and the AppStream
# metainfo, and builds the Debian package and checks what it holds and depends on.
set -euo pipefail
cd "$(dirname "$0")/.."
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

cmake --install build --prefix "$stage/usr" >/dev/null
id=com.kestrintodo.app
expected=(usr/bin/kestrin "usr/share/applications/$id.desktop" "usr/share/metainfo/$id.metainfo.xml")
for size in 16 24 32 48 64 128 256 512; do expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$id.png"); done
for f in "${expected[@]}"; do
  [ -f "$stage/$f" ] || { echo "packaging: $f was not installed"; exit 1; }
done
desktop-file-validate "$stage/usr/share/applications/$id.desktop"
appstreamcli validate --no-net "$stage/usr/share/metainfo/$id.metainfo.xml"
grep -qx 'StartupWMClass=Kestrin' "$stage/usr/share/applications/$id.desktop"

(cd build && cpack -G DEB -B "$stage/deb" >/dev/null)
deb=$(ls "$stage"/deb/kestrin_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
echo "packaging: $(basename "$deb") depends on: $depends"
for need in libwebkit2gtk-4.1-0 libgtk-3-0 libsecret-1-0 libdbusmenu-glib4 fonts-noto-cjk; do
  [[ "$depends" == *"$need"* ]] || { echo "packaging: Depends lacks $need"; exit 1; }
done
contents=$(dpkg-deb -c "$deb")
for f in "${expected[@]}"; do
  [[ "$contents" == *"./$f"* ]] || { echo "packaging: the package lacks /$f"; exit 1; }
done
echo "packaging: all checks passed"

#!/usr/bin/env bash
# Installs what building and testing Kestrin needs on Debian 12, then the page test tools.
# Safe to run repeatedly: only missing packages are installed.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_PACKAGES=(
  build-essential cmake pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libsecret-1-dev libx11-dev libbrotli-dev libdbusmenu-glib-dev
  nlohmann-json3-dev libgtest-dev googletest
  libboost1.81-dev libssl-dev zlib1g-dev libsqlite3-dev libpq-dev libsodium-dev libsimdjson-dev
)
# Fonts: Noto Sans CJK draws the Chinese interface (without it every Chinese character is a box);
# Noto Color Emoji draws the emoji the pages use as icons.
RUN_PACKAGES=(gnome-keyring dbus dbus-x11 xdg-utils fonts-noto-cjk fonts-noto-color-emoji)
# desktop-file-utils and appstream validate the installed desktop entry and metainfo; systemd
# (systemd-analyze, systemd-sysusers, systemd-tmpfiles), groff-base and file check the packages.
# weston (headless) runs the host under Wayland; python3-dbus and python3-gi run the test's
# StatusNotifierWatcher and stand-in GlobalShortcuts portal.
TEST_PACKAGES=(xvfb fluxbox xdotool x11-utils imagemagick chromium libsecret-tools nodejs npm
  desktop-file-utils appstream weston python3-dbus python3-gi
  postgresql openssl systemd groff-base file)

wanted=("${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}")
if [ "${1:-}" = "--test" ]; then wanted+=("${TEST_PACKAGES[@]}"); fi

missing=()
for p in "${wanted[@]}"; do
  # node and npm often come from outside Debian's packages; an installed command is enough.
  if [ "$p" = nodejs ] && command -v node >/dev/null; then continue; fi
  if [ "$p" = npm ] && command -v npm >/dev/null; then continue; fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# npm ci only when the lock file changed since the last install.
if [ "${1:-}" = "--test" ] && { [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; }; then
  npm ci --no-audit --no-fund --loglevel=error
fi

#!/usr/bin/env bash
# Installs everything the build, the viewer and the tests need on Debian 12.
# Safe to run again: apt-get skips what is there, the locales are regenerated.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libgl-dev libgsf-1-dev
  python3-xlrd fonts-wine fontconfig xvfb xauth locales
  dpkg-dev desktop-file-utils shared-mime-info man-db
  libsqlite3-dev zlib1g-dev libdeflate-dev libisal-dev unzip libcli11-dev python3-openpyxl sqlite3
  qt6-translations-l10n
  libssl-dev tzdata
  ccache stress-ng  # the build compiles through ccache; stress-ng loads the test command's race hunt
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The date tests run under the Russian and the C locales.
for loc in ru_RU.UTF-8 en_US.UTF-8; do
  if ! locale -a 2>/dev/null | grep -qi "^${loc%%.*}\.utf8$"; then
    $SUDO sed -i "s/^# *\(${loc} UTF-8\)/\1/" /etc/locale.gen
    grep -q "^${loc} UTF-8" /etc/locale.gen || echo "${loc} UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
    $SUDO locale-gen >/dev/null
  fi
done

#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Idempotent:
# when all packages are present it only asks dpkg and returns.
set -euo pipefail

PACKAGES=(
  # build
  g++ cmake ninja-build pkg-config git
  # engine, checks, notification
  libcurl4-openssl-dev libssl-dev unixodbc-dev odbcinst libsqliteodbc
  libldns-dev libcanberra-dev libsystemd-dev sound-theme-freedesktop xdg-utils
  # desktop
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev fonts-noto-cjk
  # tests and their local peers
  libgtest-dev nginx-light microsocks dante-server tinyproxy
  python3 python3-pyftpdlib python3-aiosmtpd dovecot-pop3d dnsmasq
  postgresql odbc-postgresql xvfb iproute2 openssl procps
  # sanitizers and fuzzing
  clang libclang-rt-14-dev
  # benchmarks, and the tools they compare against
  libbenchmark-dev prometheus-blackbox-exporter monitoring-plugins-basic
  monitoring-plugins-standard bind9-dnsutils curl time
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
# Keep package post-install scripts from starting system-wide daemons; the
# tests start their own servers on loopback.
if [ -z "$SUDO" ] && [ ! -e /usr/sbin/policy-rc.d ]; then
  printf '#!/bin/sh\nexit 101\n' > /usr/sbin/policy-rc.d
  chmod +x /usr/sbin/policy-rc.d
  trap 'rm -f /usr/sbin/policy-rc.d' EXIT
fi
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

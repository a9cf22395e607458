#!/bin/sh
# Installs every Debian package that building, running and testing need.
# Idempotent: packages already present are left alone. As root it runs
# apt-get itself; otherwise it prints the command to run.
set -eu

PACKAGES="
build-essential
cmake
ninja-build
pkg-config
clang
libclang-rt-14-dev
qt6-base-dev
qt6-base-dev-tools
qt6-translations-l10n
libgl-dev
libgtest-dev
libcli11-dev
nlohmann-json3-dev
libsqlite3-dev
libgmock-dev
libudev-dev
libssl-dev
libpq-dev
postgresql
umockdev
libumockdev-dev
fonts-wqy-zenhei
fonts-noto-cjk
xvfb
xauth
x11-utils
xxd
at-spi2-core
dbus-daemon
dbus-bin
python3-pyatspi
desktop-file-utils
scdoc
man-db
lintian
"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing="$missing $p"
    fi
done

if [ -z "$missing" ]; then
    echo "setup: all packages present"
    exit 0
fi

cmd="apt-get install -y --no-install-recommends$missing"
if [ "$(id -u)" -ne 0 ]; then
    echo "setup: missing packages:$missing"
    echo "setup: run as root:  apt-get update && $cmd"
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -q
# shellcheck disable=SC2086
apt-get install -y -q --no-install-recommends $missing
echo "setup: installed:$missing"

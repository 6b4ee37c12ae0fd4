#!/bin/sh
# Installs the Debian packages Vorkatt needs to build, run and test, and only
# the ones that are missing. Non-interactive; uses sudo when not root.
# Package names given as arguments are installed too (a target's own tools,
# such as debootstrap for make check-fresh).
#
# Every package the build, the asset generator, the demo and the tests use is
# named here: `make check-fresh` runs `make test` in a fresh Debian 12 root, so
# anything this machine merely happens to have fails there.
set -eu

# file: CPack's dpkg-shlibdeps step of make deb; python3: the layer check in make test.
PACKAGES="
  build-essential cmake pkg-config make
  file python3
  libsdl2-dev libx11-dev
  libbullet-dev
  libimgui-dev
  libgl-dev libglu1-mesa-dev libgl1-mesa-dri
  libpng-dev libjpeg-dev
  libfreetype-dev libfontconfig-dev fonts-dejavu-core fonts-dejavu-extra
  libsquish-dev
  nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libglm-dev imagemagick
  xvfb xauth
  clang libclang-rt-14-dev
  $*
"

missing=""
for p in $PACKAGES; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  case "$status" in
    *"install ok installed"*) ;;
    *) missing="$missing $p" ;;
  esac
done

if [ -z "$missing" ]; then
  exit 0
fi

echo "Installing missing packages:$missing"
if [ "$(id -u)" -eq 0 ]; then
  SUDO=""
else
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
# shellcheck disable=SC2086
$SUDO apt-get install -y -q --no-install-recommends $missing

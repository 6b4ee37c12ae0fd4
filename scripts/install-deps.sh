#!/bin/sh
# Installs the Debian packages Vorkatt needs to build, run and test, and only
# the ones that are missing. Non-interactive; uses sudo when not root.
# Package names given as arguments are installed too (a target's own tools,
# such as debootstrap for make check-fresh).
#
# Every package the build, the asset generator, the demo and the tests use is
# named here: `make check-fresh` runs `make test` in fresh Debian 12 and 13
# roots, so anything this machine merely happens to have fails there. No name
# may exist on one release only: the one versioned package, clang's runtime
# (the sanitizers for the fuzz build), is chosen after clang is installed, from
# the clang-N that the release's clang depends on.
set -eu

# file: CPack's dpkg-shlibdeps step of make deb; python3: the layer check in make test;
# dwm: a window manager for the fullscreen test (without one, X resizes no window for it).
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
  xvfb xauth dwm
  clang
  $*
"

if [ "$(id -u)" -eq 0 ]; then
  SUDO=""
else
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
updated=""

# install_missing PACKAGE...: apt-get installs those that are not installed yet.
install_missing() {
  missing=""
  for p in "$@"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    case "$status" in
      *"install ok installed"*) ;;
      *) missing="$missing $p" ;;
    esac
  done
  [ -n "$missing" ] || return 0
  echo "Installing missing packages:$missing"
  if [ -z "$updated" ]; then
    $SUDO apt-get update -q
    updated=yes
  fi
  # shellcheck disable=SC2086
  $SUDO apt-get install -y -q --no-install-recommends $missing
}

# shellcheck disable=SC2086
install_missing $PACKAGES

# clang's runtime (libclang-rt-14-dev on Debian 12, libclang-rt-19-dev on 13).
clang_major=$(dpkg-query -W -f='${Depends}' clang | sed -n 's/.*clang-\([0-9][0-9]*\).*/\1/p')
if [ -z "$clang_major" ]; then
  echo "install-deps: cannot tell which clang-N the clang package depends on" >&2
  exit 1
fi
install_missing "libclang-rt-$clang_major-dev"

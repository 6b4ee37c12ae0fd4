#!/bin/bash
# make check-fresh: proves the README's two set-up commands on a machine that has nothing but
# Debian: scripts/check-fresh.sh [RELEASE...], bookworm (12) and trixie (13), both one after the
# other when none is named. For each release a minbase root (debootstrap, with only git and make
# added) is kept in a cache folder outside the clone and made anew when older than a week; every
# run copies it, puts a clean clone of this checkout's HEAD into the copy and runs `make test`
# there as root, with proc, sys and dev bound in for Xvfb. Whatever the project needs must come
# from its own install script: nothing of this machine's packages is visible inside. Then
# `make deb`, and the package is installed with apt into a second fresh copy of the same
# release's root, run, checked and removed (scripts/check-deb.sh).
#
# Environment: VORKATT_FRESH_CACHE (default /var/cache/vorkatt-fresh), VORKATT_FRESH_MIRROR
# (default http://deb.debian.org/debian), VORKATT_FRESH_TARGET (the make target run inside,
# default test).
set -euo pipefail

if [ $# -eq 0 ]; then
    set -- bookworm trixie
fi
if [ $# -gt 1 ]; then
    status=0
    for release in "$@"; do
        "$0" "$release" || status=1
    done
    exit $status
fi
release=$1
case "$release" in
    bookworm) debian="Debian 12" ;;
    trixie) debian="Debian 13" ;;
    *)
        echo "check-fresh: unknown release '$release' (bookworm or trixie)" >&2
        exit 2
        ;;
esac

if [ "$(id -u)" -ne 0 ]; then
    exec sudo --preserve-env=VORKATT_FRESH_CACHE,VORKATT_FRESH_MIRROR,VORKATT_FRESH_TARGET "$0" "$release"
fi

top=$(cd "$(dirname "$0")/.." && pwd)
cache=${VORKATT_FRESH_CACHE:-/var/cache/vorkatt-fresh}
mirror=${VORKATT_FRESH_MIRROR:-http://deb.debian.org/debian}
target=${VORKATT_FRESH_TARGET:-test}
base=$cache/$release-minbase
max_age_days=7

"$top/scripts/install-deps.sh" debootstrap
mkdir -p "$cache"
# One run at a time: runs share the base root and the package downloads.
exec 9>"$cache/lock"
flock 9

stage_names=()
stage_seconds=()
stage() { # stage NAME COMMAND...: runs the command and records how long it took
    local name=$1 start=$SECONDS status=0
    shift
    echo "== check-fresh: $name"
    "$@" || status=$?
    stage_names+=("$name")
    stage_seconds+=($((SECONDS - start)))
    return $status
}
summary() {
    [ ${#stage_names[@]} -gt 0 ] || return 0
    echo "== check-fresh: ${commit:-?} in a fresh $debian ($release) minbase root"
    local i
    for i in "${!stage_names[@]}"; do
        printf '  %-40s %5d s\n' "${stage_names[$i]}" "${stage_seconds[$i]}"
    done
    [ -f "$run/test.log" ] && grep -E 'tests passed|tests failed' "$run/test.log" | tail -n 1
    return 0
}

# Every mount below a run folder, deepest first.
mounts_below() {
    awk -v dir="$1/" 'index($2 "/", dir) == 1 { print $2 }' /proc/self/mounts | sort -r
}

# Ends what still runs inside a run folder's root (Xvfb, a test), unmounts everything below it
# and removes it. The folder is removed only once nothing is mounted there any more, so a bound
# /dev can never be deleted through it.
remove_run() {
    local run=$1 pid
    [ -d "$run" ] || return 0
    for pid in $(ls /proc | grep -E '^[0-9]+$'); do
        case "$(readlink "/proc/$pid/root" 2>/dev/null)" in
            "$run"/*) kill -KILL "$pid" 2>/dev/null || true ;;
        esac
    done
    local mount
    for mount in $(mounts_below "$run"); do
        umount "$mount" 2>/dev/null || umount -l "$mount" 2>/dev/null || true
    done
    if [ -n "$(mounts_below "$run")" ]; then
        echo "check-fresh: $run is still mounted; left in place" >&2
        return 1
    fi
    rm -rf --one-file-system "$run"
}

# Runs left behind by a run that was killed outright.
for stale in "$cache"/run.*; do
    [ -e "$stale" ] && remove_run "$stale"
done

run=$(mktemp -d "$cache/run.$release.XXXXXX")
on_exit() {
    local status=$?
    trap - EXIT INT TERM
    summary
    remove_run "$run" || status=1
    exit "$status"
}
trap on_exit EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

make_base() {
    rm -rf --one-file-system "$base.new"
    debootstrap --variant=minbase --include=git,make "$release" "$base.new" "$mirror" >"$cache/$release-debootstrap.log" 2>&1 ||
        { tail -n 20 "$cache/$release-debootstrap.log" >&2; return 1; }
    rm -rf --one-file-system "$base"
    mv "$base.new" "$base"
    touch "$stamp"
}
# The stamp's time is when the root was made (its files carry their packages' dates).
stamp=$cache/$release-minbase.made
if [ ! -f "$stamp" ] || [ ! -d "$base" ] || [ -n "$(find "$stamp" -mtime +$max_age_days)" ]; then
    stage "debootstrap a minbase $debian root" make_base
else
    echo "== check-fresh: the minbase root made $(date -r "$stamp" '+%F %R') (made anew after $max_age_days days)"
fi

root=$run/root
stage "copy the root" cp -a "$base" "$root"
commit=$(git -C "$top" rev-parse --short HEAD)
stage "clone $commit" git clone --quiet --no-hardlinks "$top" "$root/root/vorkatt"

# Proc, sys and dev for Xvfb, the name server for apt. The downloaded .deb files are kept
# between runs (they change nothing of what is installed).
prepare_root() {
    cp /etc/resolv.conf "$1/etc/resolv.conf"
    mount -t proc proc "$1/proc"
    mount -t sysfs sysfs "$1/sys"
    mount --rbind /dev "$1/dev"
    mount --make-rslave "$1/dev"
    mkdir -p "$cache/$release-apt-archives/partial"
    mount --bind "$cache/$release-apt-archives" "$1/var/cache/apt/archives"
}
as_root_of() { # as_root_of ROOT COMMAND: a fresh machine's root user runs the command there
    local into=$1
    shift
    chroot "$into" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin bash -c "$*"
}
inside() { as_root_of "$root" "cd /root/vorkatt && $*"; }
prepare_root "$root"
stage "install the packages (make deps)" inside make deps
stage "build (make build)" inside make build
# The tests' output is kept for the summary, which ends the run (printed on the way out).
status=0
stage "make $target" inside "make $target" > >(tee "$run/test.log") 2>&1 || status=$?
wait $! 2>/dev/null || true
[ "$target" = test ] || exit $status

# The Debian package, installed with apt into a second fresh root that never saw the build.
stage "make deb" inside make deb
deb=$(cd "$root/root/vorkatt/build" && ls vorkatt_*.deb | head -n 1)
root2=$run/install-root
stage "copy a second root" cp -a "$base" "$root2"
cp "$root/root/vorkatt/build/$deb" "$root/root/vorkatt/scripts/check-deb.sh" "$root2/tmp/"
prepare_root "$root2"
stage "apt-get install ./$deb, run, remove" as_root_of "$root2" "bash /tmp/check-deb.sh /tmp/$deb" || status=1
exit $status

#!/bin/bash
# Run by make check-fresh as root inside a second fresh Debian minbase root that has never
# seen the build: installs the Debian package with apt (its dependencies from the archive),
# runs the installed program from another folder, checks the manual page, the menu entry and
# the AppStream file, and removes the package again, leaving nothing of it behind.
set -euo pipefail
deb=$1
export DEBIAN_FRONTEND=noninteractive

apt-get update -q
apt-get install -y -q --no-install-recommends "$deb"
# What a user's desktop has and the checks need: an X server for the run, man-db, the
# validators.
apt-get install -y -q --no-install-recommends xvfb xauth man-db desktop-file-utils appstream

echo "== check-deb: vorkatt --frames 5 from /tmp"
cd /tmp
rm -f s.json
VORKATT_HEADLESS=1 SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1280x1024x24" vorkatt --frames 5 --stats s.json
grep -Eq '"frames": ?5[,}]' s.json || { echo "check-deb: s.json does not say 5 frames" >&2; cat s.json >&2; exit 1; }
[ ! -e /tmp/settings.dat ] && [ ! -e /tmp/vorkatt.dat ] || { echo "check-deb: the program wrote into /tmp" >&2; exit 1; }

echo "== check-deb: manual pages, menu entry, AppStream"
man -w vorkatt
man -w vorkatt-assets
desktop-file-validate /usr/share/applications/vorkatt.desktop
# Any error or warning fails, but for the missing homepage, which the project does not have:
# AppStream 1.0 (Debian 13) warns of it, 0.16 (Debian 12) does not know the check.
appstream=$(appstreamcli validate --no-net /usr/share/metainfo/*.metainfo.xml 2>&1) || true
echo "$appstream"
if echo "$appstream" | grep -E '^[[:space:]]*[EW]:' | grep -vq 'url-homepage-missing'; then
    echo "check-deb: the AppStream file has errors or warnings" >&2
    exit 1
fi

echo "== check-deb: apt-get remove vorkatt"
files=$(dpkg -L vorkatt | while read -r path; do [ -f "$path" ] && echo "$path"; done)
apt-get remove -y -q vorkatt
left=""
for path in $files; do
    [ -e "$path" ] && left="$left $path"
done
[ -z "$left" ] || { echo "check-deb: left behind:$left" >&2; exit 1; }
[ ! -e /usr/share/vorkatt ] || { echo "check-deb: /usr/share/vorkatt left behind" >&2; exit 1; }
echo "check-deb: installed, ran 5 frames, validated and removed $(echo "$files" | wc -l) files"

#!/usr/bin/env bash
# Installs Vistrel's Debian package on a fresh, minimal Debian 12 system (a debootstrap chroot) with
# `apt-get install ./vistrel_*.deb`, as a user would, then runs the installed program there: its
# version, its help, a start on its own test devices that quits at once, and its menu entry.
# Needs root (debootstrap, chroot) and Debian's package archive. Not part of scripts/test.sh.
# usage: scripts/package-check.sh [package.deb]     (default: builds it with scripts/package.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
[[ $(id -u) -eq 0 ]] || { echo "package-check: run as root (debootstrap and chroot)" >&2; exit 2; }
deb=${1:-$(scripts/package.sh | tail -n 1)}
[[ -f $deb ]] || { echo "package-check: no package at '$deb'" >&2; exit 2; }
command -v debootstrap >/dev/null || { apt-get update -qq && apt-get install -y -qq debootstrap >/dev/null; }

base=/var/tmp/vistrel-package-check-base
if [[ ! -x $base/bin/bash ]]; then
  echo "package-check: bootstrapping a minimal Debian 12 in $base (once)" >&2
  debootstrap --variant=minbase bookworm "$base" >/tmp/vistrel-package-check.debootstrap.log 2>&1
fi
work=$(mktemp -d /var/tmp/vistrel-package-check-XXXX)
cleanup() {
  for m in dev/pts dev sys proc; do umount -l "$work/root/$m" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
cp -a "$base" "$work/root"
cp "$deb" "$work/root/tmp/"
cp /etc/resolv.conf "$work/root/etc/resolv.conf"
for m in proc sys dev dev/pts; do mount --bind "/$m" "$work/root/$m"; done

chroot "$work/root" /bin/bash -euo pipefail -c '
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends /tmp/'"$(basename "$deb")"' >/tmp/install.log 2>&1 ||
    { tail -n 30 /tmp/install.log; exit 1; }
  echo "installed: $(dpkg-query -W -f="\${Package} \${Version}" vistrel)"
  command -v vistrel
  vistrel --version
  vistrel --help | head -n 1
  test -f /usr/share/applications/fr.orbano.Vistrel.desktop
  test -f /usr/share/icons/hicolor/48x48/apps/fr.orbano.Vistrel.png
  # A start on the test devices, in a throwaway root, that quits once the window is up.
  root=$(mktemp -d)
  QT_QPA_PLATFORM=offscreen VISTREL_ROOT=$root VISTREL_ANSWERS=aucun timeout 60 vistrel /quit
  echo "vistrel started and quit (status $?)"
'
echo "package-check: $(basename "$deb") installs and runs on a fresh Debian 12"

#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks every file a Linux desktop looks for: the
# program, its menu entry, its AppStream description, its icons and its manual page.
# usage: tests/install/check-install.sh <build folder>
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
id=fr.orbano.Vistrel
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

[[ -x $prefix/bin/vistrel ]] || fail "bin/vistrel is not there or not executable"
[[ -x $prefix/libexec/vistrel/vistrel-regsvr ]] || fail "libexec/vistrel/vistrel-regsvr is not there or not executable"
version=$("$prefix/bin/vistrel" --version) || fail "the installed program does not answer --version"
[[ $version =~ ^Vistrel\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version says '$version'"

desktop=$prefix/share/applications/$id.desktop
desktop-file-validate "$desktop" || fail "the desktop entry does not validate"
for line in 'Exec=vistrel' "Icon=$id" 'Categories=AudioVideo;Video;Recorder;' 'Name=Vistrel'; do
  grep -qxF "$line" "$desktop" || fail "the desktop entry lacks '$line'"
done
grep -q '^Comment\[fr\]=' "$desktop" || fail "the desktop entry has no French comment"

metainfo=$prefix/share/metainfo/$id.metainfo.xml
[[ -f $metainfo ]] || fail "no AppStream metainfo"
grep -q "<release version=\"${version#Vistrel }\"" "$metainfo" || fail "the metainfo's release is not the program's version"
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$metainfo" >/dev/null || fail "the metainfo does not validate"
fi

# A PNG says its size in its header: width and height, big-endian, at bytes 16 to 23.
for size in 16 22 24 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
  if [[ ! -f $png ]]; then
    fail "no ${size}x${size} icon"
    continue
  fi
  read -r w h < <(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4, $7*256+$8}')
  [[ $w == "$size" && $h == "$size" ]] || fail "the ${size}x${size} icon is ${w}x${h}"
done
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/$id.svg" || fail "no scalable icon"

page=$prefix/share/man/man1/vistrel.1
if [[ -f $page ]]; then
  text=$(LC_ALL=C MANWIDTH=100 man --warnings -l "$page" 2>"$prefix/man-warnings") || fail "the manual page does not render"
  [[ ! -s $prefix/man-warnings ]] || fail "the manual page renders with warnings: $(cat "$prefix/man-warnings")"
  for word in VISTREL_ROOT VISTREL_DEVICES VISTREL_ANSWERS --help --version hkcu.hive "${version#Vistrel }"; do
    grep -qF -- "$word" <<<"$text" || fail "the manual page does not mention $word"
  done
else
  fail "no manual page"
fi

if ((failures)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "install: every file in its place"

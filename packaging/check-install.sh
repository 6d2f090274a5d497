#!/usr/bin/env bash
# Installs the build into a fresh prefix and tries the installed programs the
# way a user and a file manager would. Usage: check-install.sh BUILD_DIR
set -euo pipefail
build=$1
src=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'kill "${editor:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*"; exit 1; }
[ -L "$prefix/bin/morvaine" ] || fail "bin/morvaine is not a link"
[ -x "$prefix/lib/morvaine/morvaine" ] || fail "lib/morvaine/morvaine missing"
for f in share/applications/morvaine.desktop share/mime/packages/morvaine-card.xml \
         share/thumbnailers/morvaine.thumbnailer share/metainfo/org.morvaine.Morvaine.metainfo.xml \
         share/icons/hicolor/scalable/apps/morvaine.svg share/icons/hicolor/48x48/apps/morvaine.png \
         share/man/man1/morvaine.1.gz share/man/man1/morvaine-card.1.gz; do
  [ -f "$prefix/$f" ] || fail "$f missing"
done

desktop-file-validate "$prefix/share/applications/morvaine.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/org.morvaine.Morvaine.metainfo.xml"
xmllint --noout "$prefix/share/mime/packages/morvaine-card.xml"
man -l "$prefix/share/man/man1/morvaine-card.1.gz" 2>/dev/null | grep -q "thumbnail" || \
  zcat "$prefix/share/man/man1/morvaine-card.1.gz" | grep -q "thumbnail" || fail "man page unreadable"

# A card of the installed templates, drawn by the installed tool.
template=$(find "$prefix/lib/morvaine/Template" -name '*.ziv' | sort | head -n 1)
[ -n "$template" ] || fail "no template installed"
"$prefix/bin/morvaine-card" render "$template" "$work/card.png" --dpi 50
[ -s "$work/card.png" ] || fail "render wrote nothing"

# The thumbnailer's command line, as a file manager runs it (output named
# without an extension, size asked for).
# Like a file manager: split the line into words, then put each file in as one.
read -r -a words <<<"$(sed -n 's/^Exec=//p' "$prefix/share/thumbnailers/morvaine.thumbnailer")"
argv=()
for word in "${words[@]}"; do
  case "$word" in
    %i) argv+=("$template") ;;
    %o) argv+=("$work/thumb") ;;
    %s) argv+=(256) ;;
    *) argv+=("$word") ;;
  esac
done
PATH="$prefix/bin:$PATH" "${argv[@]}"
size=$(identify -format '%w %h' "$work/thumb")
read -r w h <<<"$size"
[ "$(( w > h ? w : h ))" = 256 ] || fail "thumbnail is $size, not 256 on the longer side"
[ "$(identify -format '%m' "$work/thumb")" = PNG ] || fail "thumbnail is not a PNG"

# The installed editor, started through its link with the template; its
# window caption names the card.
export XDG_CONFIG_HOME=$work/config
display=:$(( 90 + RANDOM % 400 ))
Xvfb "$display" -screen 0 1024x768x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill "${editor:-}" "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
unset QT_QPA_PLATFORM
"$prefix/bin/morvaine" "$template" >"$work/editor.log" 2>&1 &
editor=$!
caption=
for _ in $(seq 150); do
  caption=$(xdotool search --name '^Morvaine - ' getwindowname 2>/dev/null | head -n 1 || true)
  [ -n "$caption" ] && break
  sleep 0.1
done
echo "caption: $caption"
case "$caption" in
  "Morvaine - $template("*"%)") ;;
  *) cat "$work/editor.log"; fail "unexpected caption '$caption'" ;;
esac
echo "installed program works"

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Tries installed programs the way a user and a file manager would: the
# desktop files validate, the card tool draws a template and its thumbnail,
# and the editor opens the template on a display of its own.
# Usage: check-programs.sh PREFIX CONTENT_DIR   (the package: /usr /usr/share/morvaine)
set -euo pipefail
prefix=$1
content=$2
work=$(mktemp -d)
trap 'kill "${editor:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
# A home of our own: the user may have none.
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"

fail() { echo "FAIL: $*"; exit 1; }
desktop=$prefix/share/applications/org.morvaine.Morvaine.desktop
for f in "$desktop" share/mime/packages/morvaine-card.xml share/thumbnailers/morvaine.thumbnailer \
         share/metainfo/org.morvaine.Morvaine.metainfo.xml share/icons/hicolor/scalable/apps/morvaine.svg \
         share/icons/hicolor/48x48/apps/morvaine.png share/icons/hicolor/scalable/mimetypes/application-x-morvaine-card.svg \
         share/icons/hicolor/48x48/mimetypes/application-x-morvaine-card.png \
         share/man/man1/morvaine.1.gz share/man/man1/morvaine-card.1.gz; do
  case "$f" in /*) ;; *) f=$prefix/$f ;; esac
  [ -f "$f" ] || fail "$f missing"
done

desktop-file-validate "$desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/org.morvaine.Morvaine.metainfo.xml"
# The AppStream data launches the desktop file by its name.
grep -q "<launchable type=\"desktop-id\">$(basename "$desktop")</launchable>" \
  "$prefix/share/metainfo/org.morvaine.Morvaine.metainfo.xml" || fail "AppStream launchable is not $(basename "$desktop")"
xmllint --noout "$prefix/share/mime/packages/morvaine-card.xml"
zcat "$prefix/share/man/man1/morvaine-card.1.gz" | grep -q "thumbnail" || fail "man page unreadable"

# A card of the installed templates, drawn by the installed tool.
template=$(find "$content/Template" -name '*.ziv' | sort | head -n 1)
[ -n "$template" ] || fail "no template in $content/Template"
"$prefix/bin/morvaine-card" render "$template" "$work/card.png" --dpi 50
[ -s "$work/card.png" ] || fail "render wrote nothing"

# The thumbnailer's command line, as a file manager runs it (output named
# without an extension, size asked for): split the line into words, then put
# each file in as one.
# A folded card, made by the installed tool, gets its front as thumbnail.
printf '%s' '{"fold": "quarter", "preset": "A6 folded from A4 (quarter-fold)",
  "faces": {"front": {"background": {"color": "#C02020"}}}}' >"$work/folded.json"
"$prefix/bin/morvaine-card" build "$work/folded.json" "$work/folded.zivf"
grep -q "application/x-morvaine-folded-card" "$prefix/share/thumbnailers/morvaine.thumbnailer" ||
  fail "the thumbnailer does not take folded cards"
read -r -a words <<<"$(sed -n 's/^Exec=//p' "$prefix/share/thumbnailers/morvaine.thumbnailer")"
for input in "$template" "$work/folded.zivf"; do
  argv=()
  for word in "${words[@]}"; do
    case "$word" in
      %i) argv+=("$input") ;;
      %o) argv+=("$work/thumb") ;;
      %s) argv+=(256) ;;
      *) argv+=("$word") ;;
    esac
  done
  PATH="$prefix/bin:$PATH" "${argv[@]}"
  size=$(identify -format '%w %h' "$work/thumb")
  read -r w h <<<"$size"
  [ "$(( w > h ? w : h ))" = 256 ] || fail "thumbnail of $input is $size, not 256 on the longer side"
  [ "$(identify -format '%m' "$work/thumb")" = PNG ] || fail "thumbnail of $input is not a PNG"
done

# The installed editor, started as the desktop file says with the template;
# its window caption names the card.
# A display of its own: Xvfb picks a free number and tells it.
Xvfb -displayfd 3 -screen 0 1024x768x24 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
unset QT_QPA_PLATFORM
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ "$exec_line" = "morvaine %f" ] || fail "desktop Exec is '$exec_line'"
PATH="$prefix/bin:$PATH" morvaine "$template" >"$work/editor.log" 2>&1 &
editor=$!
caption=
# The splash stays two seconds; a busy machine takes longer.
for _ in $(seq 600); do
  caption=$(xdotool search --name '^Morvaine - ' getwindowname 2>/dev/null | head -n 1 || true)
  # Untitled at first, until the start-up command has opened the card.
  case "$caption" in "Morvaine - $template("*) break ;; esac
  sleep 0.1
done
echo "caption: $caption"
case "$caption" in
  "Morvaine - $template("*"%)") ;;
  *) cat "$work/editor.log"; fail "unexpected caption '$caption'" ;;
esac
echo "installed programs work (as $(id -un))"

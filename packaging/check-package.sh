#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the built Debian packages: where their files are, what they depend
# on and how the programs are hardened; then installs them, tries the
# installed programs as a user without rights, and purges them again.
# Usage: check-package.sh morvaine_VERSION_ARCH.changes
set -euo pipefail
changes=$(realpath "$1")
src=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*"; exit 1; }

# The packages the .changes file lists, by name.
declare -A deb
while read -r name; do
  package=${name%%_*}
  deb[$package]=$(dirname "$changes")/$name
done < <(sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]\{32\} [0-9]* [^ ]* [^ ]* \(.*\.d\?deb\)$/\1/p' "$changes")
for package in morvaine morvaine-data morvaine-dbgsym; do
  [ -f "${deb[$package]:-}" ] || fail "no $package package in $changes"
done
program_deb=${deb[morvaine]}
data_deb=${deb[morvaine-data]}
for package in morvaine morvaine-data; do
  members=$(ar t "${deb[$package]}")
  grep -qx data.tar.xz <<<"$members" || fail "${deb[$package]} is not compressed with xz"
done
program_files=$(dpkg-deb --fsys-tarfile "$program_deb" | tar -t)
data_files=$(dpkg-deb --fsys-tarfile "$data_deb" | tar -t)

# The programs, what the desktop needs and the manual, in the architecture's package.
for f in ./usr/bin/morvaine ./usr/bin/morvaine-card ./usr/share/applications/org.morvaine.Morvaine.desktop \
         ./usr/share/mime/packages/morvaine-card.xml ./usr/share/thumbnailers/morvaine.thumbnailer \
         ./usr/share/metainfo/org.morvaine.Morvaine.metainfo.xml ./usr/share/icons/hicolor/scalable/apps/morvaine.svg \
         ./usr/share/icons/hicolor/scalable/mimetypes/application-x-morvaine-card.svg \
         ./usr/share/man/man1/morvaine.1.gz ./usr/share/man/man1/morvaine-card.1.gz \
         ./usr/share/doc/morvaine/Morvaine.html ./usr/share/doc/morvaine/copyright \
         ./usr/share/doc/morvaine/changelog.Debian.gz; do
  grep -qxF "$f" <<<"$program_files" || fail "$f is not in $program_deb"
done
grep -q '^\./usr/share/doc/morvaine/Morvaine-manual/.*\.png$' <<<"$program_files" || fail "the manual's pictures are missing"
grep -q '^\./usr/share/doc-base/.' <<<"$program_files" || fail "the manual is not registered with doc-base"
! grep -q '^\./usr/lib/morvaine\|^\./usr/share/morvaine' <<<"$program_files" || fail "content in $program_deb"

# The content, and nothing else, in the architecture-independent package.
[ "$(dpkg-deb --field "$data_deb" Architecture)" = all ] || fail "$data_deb is not Architecture: all"
for folder in Form Image Template New Mask; do
  grep -q "^\./usr/share/morvaine/$folder/." <<<"$data_files" || fail "content folder $folder is missing"
done
[ "$(grep -c '^\./usr/share/morvaine/Template/.*\.ziv$' <<<"$data_files")" -ge 40 ] || fail "templates missing"
grep -qxF ./usr/share/morvaine/Image/CREDITS.txt <<<"$data_files" || fail "the clip art's credits are missing"
! grep -q '^\./usr/share/morvaine/User' <<<"$data_files" || fail "$data_deb holds a User folder"
# Folders on the way, the content, and Debian's documentation and lintian's overrides of the package.
stray=$(grep -v -e '^\./\(usr/\(share/\(doc/\|lintian/\(overrides/\)\?\)\?\)\?\)\?$' \
                -e '^\./usr/share/\(morvaine/\|doc/morvaine-data/\|lintian/overrides/morvaine-data$\)' <<<"$data_files" || true)
[ -z "$stray" ] || fail "$data_deb holds files outside /usr/share/morvaine: $stray"

depends=$(dpkg-deb --field "$program_deb" Depends)
data_depends=$(dpkg-deb --field "$data_deb" Depends)
echo "Depends: $depends"
echo "Depends ($data_deb): $data_depends"
for needed in morvaine-data libqt6widgets6 qt6-qpa-plugins libfreetype6 libjpeg62-turbo libpng16-16 fonts-liberation2; do
  grep -q "\b$needed\b" <<<"$depends" || fail "morvaine does not depend on $needed"
done
for needed in fonts-dancingscript fonts-lobster fonts-kaushanscript fonts-comfortaa fonts-ebgaramond fonts-leckerli-one; do
  grep -q "\b$needed\b" <<<"$data_depends" || fail "morvaine-data does not depend on $needed"
done
# Nothing that only the build uses.
for build_only in -dev cmake ninja-build openclipart-svg librsvg2-bin g++ clang; do
  ! grep -q -- "$build_only" <<<"$depends $data_depends" || fail "a package depends on the build-only $build_only"
done

# Hardened programs: position-independent, read-only relocations bound at
# start, stack protector and checked string functions; debug symbols apart.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$program_deb" "$work/root"
for program in morvaine morvaine-card; do
  elf=$work/root/usr/bin/$program
  readelf -h "$elf" | grep -q 'Type: *DYN' || fail "$program is not position-independent"
  readelf -l -W "$elf" | grep -q GNU_RELRO || fail "$program has no RELRO segment"
  readelf -d -W "$elf" | grep -q 'FLAGS.*\bNOW\b' || fail "$program does not bind at start (BIND_NOW)"
  symbols=$(readelf --dyn-syms -W "$elf")
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$program has no stack protector"
  grep -q '__[a-z]*_chk\b' <<<"$symbols" || fail "$program calls no fortified functions"
  ! readelf -S -W "$elf" | grep -q '\.debug_info' || fail "$program is not stripped"
done
debug_files=$(dpkg-deb --fsys-tarfile "${deb[morvaine-dbgsym]}" | tar -t)
grep -q '^\./usr/lib/debug/\.build-id/.*\.debug$' <<<"$debug_files" || fail "no debug symbols in ${deb[morvaine-dbgsym]}"

# Installed for real, tried by a user without rights, purged again.
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
purge() { "${sudo_cmd[@]}" apt-get purge -y -qq morvaine morvaine-data >/dev/null; }
trap 'purge || true; rm -rf "$work"' EXIT
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "$program_deb" "$data_deb" >/dev/null
# The MIME database now knows the card types.
[ -f /usr/share/mime/application/x-morvaine-card.xml ] || fail "the card type is not in the MIME database"
[ -f /usr/share/mime/application/x-morvaine-folded-card.xml ] || fail "the folded card type is not in the MIME database"
if [ "$(id -u)" -eq 0 ]; then
  chmod 755 "$work"
  cp "$src/check-programs.sh" "$work/"
  runuser -u nobody -- bash "$work/check-programs.sh" /usr /usr/share/morvaine
else
  bash "$src/check-programs.sh" /usr /usr/share/morvaine
fi

purge
trap 'rm -rf "$work"' EXIT
for package in morvaine morvaine-data; do
  ! dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -qv 'not-installed' || fail "$package is still known to dpkg"
done
left=$(find /usr /etc -name '*morvaine*' 2>/dev/null || true)
[ -z "$left" ] || fail "left after purge: $left"
echo "packages ok: $(du -h "$program_deb" | cut -f1) $(basename "$program_deb"), $(du -h "$data_deb" | cut -f1) $(basename "$data_deb")"

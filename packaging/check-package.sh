#!/usr/bin/env bash
# Checks a built Debian package: where its files are and what it depends on.
# Usage: check-package.sh morvaine_VERSION_ARCH.deb
set -euo pipefail
deb=$1
fail() { echo "FAIL: $*"; exit 1; }

files=$(dpkg-deb --fsys-tarfile "$deb" | tar -t)
for f in ./usr/lib/morvaine/morvaine ./usr/lib/morvaine/morvaine-card ./usr/bin/morvaine ./usr/bin/morvaine-card \
         ./usr/lib/morvaine/Morvaine.html ./usr/share/applications/morvaine.desktop \
         ./usr/share/mime/packages/morvaine-card.xml ./usr/share/thumbnailers/morvaine.thumbnailer \
         ./usr/share/metainfo/org.morvaine.Morvaine.metainfo.xml ./usr/share/icons/hicolor/scalable/apps/morvaine.svg \
         ./usr/share/man/man1/morvaine.1.gz; do
  grep -qxF "$f" <<<"$files" || fail "$f is not in the package"
done
for folder in Form Image Template New Mask User; do
  grep -q "^./usr/lib/morvaine/$folder/" <<<"$files" || fail "content folder $folder is missing"
done
[ "$(grep -c '^./usr/lib/morvaine/Template/.*\.ziv$' <<<"$files")" -ge 40 ] || fail "templates missing"

depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
for needed in libqt6widgets6 qt6-qpa-plugins libfreetype6 libjpeg62-turbo libpng16-16 fonts-dancingscript; do
  grep -q "\b$needed\b" <<<"$depends" || fail "the package does not depend on $needed"
done
# Nothing that only the build uses.
for build_only in -dev cmake ninja-build openclipart-svg librsvg2-bin g++ clang; do
  ! grep -q -- "$build_only" <<<"$depends" || fail "the package depends on the build-only $build_only"
done
echo "package ok: $deb ($(du -h "$deb" | cut -f1))"

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build tree (configured without MORVAINE_DATA_DIR) into a fresh
# prefix, the movable layout, and tries the installed programs.
# Usage: check-install.sh BUILD_DIR
set -euo pipefail
build=$1
src=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*"; exit 1; }
[ -L "$prefix/bin/morvaine" ] || fail "bin/morvaine is not a link"
[ -x "$prefix/lib/morvaine/morvaine" ] || fail "lib/morvaine/morvaine missing"
[ -f "$prefix/lib/morvaine/Morvaine.html" ] || fail "the manual is not beside the program"
[ -d "$prefix/lib/morvaine/User" ] || fail "lib/morvaine/User missing"

bash "$src/check-programs.sh" "$prefix" "$prefix/lib/morvaine"

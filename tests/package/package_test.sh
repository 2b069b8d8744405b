#!/usr/bin/env bash
# Builds the Debian package from the build tree into a scratch folder, checks
# what it declares and holds, then unpacks it (without installing anything on
# this machine) and runs the unpacked tool.
# usage: package_test.sh BUILD_DIR MAKE_ENGINE_RECORDING
set -euo pipefail
build=$1
make_recording=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "package test: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
package=$(ls "$work"/out/growlsmith_*_amd64.deb 2>/dev/null | head -1)
[ -n "$package" ] || fail "no growlsmith_<version>_amd64.deb was made"

[ "$(dpkg-deb --field "$package" Package)" = growlsmith ] || fail "the package is not called growlsmith"
depends=$(dpkg-deb --field "$package" Depends)
[ -n "$depends" ] || fail "the dependency list is empty"
for library in libsndfile1 libsoxr0 libx11-6; do
    grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done

contents=$(dpkg-deb --contents "$package")
for file in ./usr/bin/Growlsmith ./usr/bin/growlsmith-cli ./usr/share/applications/growlsmith.desktop \
    ./usr/share/icons/hicolor/256x256/apps/growlsmith.png ./usr/share/icons/hicolor/scalable/apps/growlsmith.svg \
    ./usr/bin/growlsmith-bank ./usr/share/applications/growlsmith-bank.desktop \
    ./usr/share/icons/hicolor/256x256/apps/growlsmith-bank.png ./usr/share/icons/hicolor/scalable/apps/growlsmith-bank.svg \
    ./usr/share/man/man1/growlsmith-cli.1 \
    ./usr/share/growlsmith/godot/addons/growlsmith_engine/plugin.cfg \
    ./usr/share/growlsmith/godot/addons/growlsmith_engine/growlsmith_engine.gd \
    ./usr/share/growlsmith/godot/examples/godot-engine/project.godot \
    ./usr/share/growlsmith/godot/examples/godot-engine/addons/growlsmith_engine/growlsmith_engine.gd; do
    grep -q " $file\$" <<<"$contents" || fail "missing $file"
done

dpkg-deb -x "$package" "$work/root"
desktop=$work/root/usr/share/applications/growlsmith.desktop
grep -qx 'Exec=Growlsmith %f' "$desktop" || fail "the desktop entry does not pass the file: $(grep Exec "$desktop")"
grep -qx 'MimeType=audio/x-wav;audio/wav;' "$desktop" || fail "the desktop entry offers no WAV types"
bank_desktop=$work/root/usr/share/applications/growlsmith-bank.desktop
grep -qx 'Exec=growlsmith-bank %F' "$bank_desktop" || fail "Growlsmith Bank's desktop entry does not pass the files: $(grep Exec "$bank_desktop")"
grep -qx 'Icon=growlsmith-bank' "$bank_desktop" || fail "Growlsmith Bank's desktop entry names another icon"
grep -q '^\.SH' "$work/root/usr/share/man/man1/growlsmith-cli.1" || fail "the man page has no sections"

cli=$work/root/usr/bin/growlsmith-cli
version=$("$cli" --version)
[[ $version == "growlsmith-cli "* ]] || fail "the unpacked tool says '$version'"
"$make_recording" "$work/engine.wav" 2 1 >/dev/null
lines=$("$cli" detect "$work/engine.wav")
grep -q '^Regions count: [1-9]' <<<"$lines" || fail "the unpacked tool did not detect: $lines"
echo "package test: $(basename "$package") holds what it should, and its tool runs ($version)"

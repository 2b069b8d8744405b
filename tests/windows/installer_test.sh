#!/usr/bin/env bash
# The Windows packages, as a new user meets them: CPack makes the installer
# and the zip from the build tree; each program in them imports only
# Windows' own DLLs; the installer installs silently into a fresh Wine
# prefix, with its Start-menu entries and "Open with" for WAV files; the
# installed tool runs; and the uninstaller removes all it installed.
#
# usage: installer_test.sh BUILD_DIR WINE_RUN MAKE_ENGINE_RECORDING
set -euo pipefail
build=$(realpath "$1")
wine_run=$(realpath "$2")
make_recording=$(realpath "$3")
work=$(mktemp -d)
prefix=$work/wine
export LC_ALL=C.UTF-8
cleanup() {
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
pass() { echo "ok: $*"; }
wine_in() { "$wine_run" "$prefix" "$@"; }

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[ -n "$version" ] || fail "no version in $build/CPackConfig.cmake"
cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
setup=$work/out/growlsmith-$version-win64-setup.exe
zip=$work/out/growlsmith-$version-win64.zip
[ -f "$setup" ] || fail "no $(basename "$setup") was made: $(ls "$work/out")"
[ -f "$zip" ] || fail "no $(basename "$zip") was made: $(ls "$work/out")"
pass "cpack made $(basename "$setup") ($(($(stat -c %s "$setup") / 1048576)) MB) and $(basename "$zip")"

# The zip: the three programs and the licences, in one folder.
mkdir "$work/unzipped"
(cd "$work/unzipped" && cmake -E tar xf "$zip")
top=$work/unzipped/growlsmith-$version-win64
for file in Growlsmith.exe growlsmith-bank.exe growlsmith-cli.exe licences/Growlsmith-LICENSE.txt \
    godot/addons/growlsmith_engine/growlsmith_engine.gd godot/examples/godot-engine/project.godot \
    godot/examples/godot-engine/addons/growlsmith_engine/growlsmith_engine.gd; do
    [ -f "$top/$file" ] || fail "the zip lacks $file"
done
for library in libsndfile flac libvorbis libogg opus lame mpg123 libsoxr fftw3 libpng1.6 libjpeg-turbo juce-modules-source libz-mingw-w64-dev; do
    [ -n "$(ls -A "$top/licences/$library" 2>/dev/null)" ] || fail "the zip carries no licence of $library"
done
pass "the zip holds the three programs, the licences of what they link and the Godot addon"

# A fresh prefix: its system32 is what Windows itself provides.
wine_in cmd /c exit </dev/null >/dev/null 2>&1
system32=$prefix/drive_c/windows/system32
for program in Growlsmith.exe growlsmith-bank.exe growlsmith-cli.exe; do
    while read -r dll; do
        [ -f "$system32/${dll,,}" ] || fail "$program imports $dll, which is not one of Windows' own DLLs"
    done < <(x86_64-w64-mingw32-objdump -p "$top/$program" | sed -n 's/^\s*DLL Name: //p')
done
pass "each program imports only Windows' own DLLs"

wine_in "$setup" /S </dev/null >"$work/setup.log" 2>&1 || fail "the installer failed: $(cat "$work/setup.log")"
installed=$prefix/drive_c/Program\ Files/Growlsmith
for file in Growlsmith.exe growlsmith-bank.exe growlsmith-cli.exe Uninstall.exe licences/Growlsmith-LICENSE.txt; do
    [ -f "$installed/$file" ] || fail "the installer left no $file in C:\\Program Files\\Growlsmith"
done
menu=$prefix/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/Growlsmith
for entry in Growlsmith "Growlsmith Bank"; do
    [ -f "$menu/$entry.lnk" ] || fail "no Start-menu entry \"$entry\": $(ls "$menu" 2>&1)"
done
open_with=$(wine_in reg query 'HKLM\Software\Classes\.wav\OpenWithProgids' 2>/dev/null | tr -d '\r')
grep -q Growlsmith.Recording <<<"$open_with" && grep -q GrowlsmithBank.Ramp <<<"$open_with" \
    || fail "WAV files do not offer both windows to open with: $open_with"
command=$(wine_in reg query 'HKLM\Software\Classes\Growlsmith.Recording\shell\open\command' /ve 2>/dev/null | tr -d '\r')
grep -qF '"C:\Program Files\Growlsmith\Growlsmith.exe" "%1"' <<<"$command" || fail "Open with runs something else: $command"
pass "installed silently into C:\\Program Files\\Growlsmith, with both Start-menu entries and \"Open with\" for WAV files"

cli='C:\Program Files\Growlsmith\growlsmith-cli.exe'
answer=$(wine_in "$cli" --version </dev/null)
[ "$answer" = "growlsmith-cli $version" ] || fail "the installed tool says \"$answer\""
"$make_recording" "$work/engine.wav" 2 1 >/dev/null
lines=$(cd "$work" && wine_in "$cli" detect engine.wav </dev/null 2>&1)
grep -q '^Regions count: [1-9]' <<<"$lines" || fail "the installed tool did not detect: $lines"
pass "the installed tool runs: $answer, and detects"

# The uninstaller copies itself away and returns at once; what it removes
# goes within seconds, the Start-menu entries last.
wine_in "$installed/Uninstall.exe" /S </dev/null >"$work/uninstall.log" 2>&1 || fail "the uninstaller failed: $(cat "$work/uninstall.log")"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Growlsmith'
for _ in $(seq 1 300); do
    [ -e "$installed" ] || [ -e "$menu" ] || ! wine_in reg query "$uninstall_key" >/dev/null 2>&1 || break
    sleep 0.1
done
[ -e "$installed" ] && fail "the uninstaller left $(cd "$installed" && find . | head -n 5 | tr '\n' ' ')"
[ -e "$menu" ] && fail "the uninstaller left the Start-menu entries"
open_with=$(wine_in reg query 'HKLM\Software\Classes\.wav\OpenWithProgids' 2>/dev/null | tr -d '\r' || true)
grep -q Growlsmith <<<"$open_with" && fail "the uninstaller left \"Open with\": $open_with"
wine_in reg query 'HKLM\Software\Classes\Growlsmith.Recording' >/dev/null 2>&1 && fail "the uninstaller left the Growlsmith.Recording type"
wine_in reg query "$uninstall_key" >/dev/null 2>&1 && fail "the uninstaller left its own entry"
pass "the uninstaller removed the programs, the Start-menu entries and the file types"
echo PASS

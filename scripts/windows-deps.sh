#!/usr/bin/env bash
# Builds the libraries the Windows x64 build links, as static MinGW-w64
# libraries from Debian's own source packages, and prints the prefix that holds
# them as the last line of stdout (everything else goes to stderr):
#   PREFIX=$(scripts/windows-deps.sh build-windows-deps | tail -1)
# The prefix is ROOT/<key>, the key made of the source package versions, the
# MinGW toolchain's and a hash of this script and the toolchain file, so a
# second run finds it and returns at once, offline. The archive's package
# lists are kept in ROOT too; GROWLSMITH_DEPS_REFRESH=1 fetches them anew.
set -Eeuo pipefail

# Only the prefix may reach stdout, whatever a tool prints.
exec 3>&1 1>&2

die() { echo "windows-deps: $*" >&2; exit 1; }
note() { echo "windows-deps: $*" >&2; }
trap 'die "line $LINENO failed: $BASH_COMMAND"' ERR

[[ $# -eq 1 && -n $1 ]] || die "usage: $0 CACHE_ROOT"
mkdir -p "$1" || die "cannot create $1"
ROOT=$(cd "$1" && pwd -P)
REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)
SELF=$REPO/scripts/$(basename "${BASH_SOURCE[0]}")
TOOLCHAIN=$REPO/cmake/windows/mingw-w64-x86_64.cmake
[[ -f $TOOLCHAIN ]] || die "missing $TOOLCHAIN"

TRIPLET=x86_64-w64-mingw32
CC=$TRIPLET-gcc-posix
SYSROOT=/usr/$TRIPLET
SOURCES=(libogg libvorbis flac opus lame mpg123 libsndfile libsoxr fftw3 libpng1.6 libjpeg-turbo googletest)
TOOL_PACKAGES=(gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    mingw-w64-x86-64-dev mingw-w64-tools libz-mingw-w64-dev)

# --- the key, cheaply: no apt call once the lists are in ROOT ---------------

# deb-src entries for exactly the archives this machine installs from, so the
# sources match its binary packages. Only URIs, Suites, Components and
# Signed-By are kept (with their continuation lines), and disabled stanzas skipped.
deb_src_entries() {
    if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
        awk '
            function flush() {
                if (deb && enabled) { print "Types: deb-src"; printf "%s", kept; print "" }
                deb = 0; enabled = 1; kept = ""; keep = 0
            }
            BEGIN { enabled = 1 }
            /^#/ { next }
            /^[ \t]*$/ { flush(); next }
            /^[ \t]/ { if (keep) kept = kept $0 "\n"; next }
            {
                field = tolower(substr($0, 1, index($0, ":") - 1))
                value = substr($0, index($0, ":") + 1)
                keep = (field == "uris" || field == "suites" || field == "components" || field == "signed-by")
                if (keep) kept = kept $0 "\n"
                if (field == "types") deb = (" " value " " ~ /[ \t]deb[ \t]/)
                if (field == "enabled") enabled = (tolower(value) !~ /no/)
            }
            END { flush() }' /etc/apt/sources.list.d/debian.sources
    fi
    if [[ -f /etc/apt/sources.list ]]; then
        # One-line form: "deb [options] URI suite components" becomes deb-src.
        sed -n 's/^[[:space:]]*deb[[:space:]]\+/deb-src /p' /etc/apt/sources.list
    fi
}

entries=$(deb_src_entries)
[[ -n $entries ]] || die "no deb entries in /etc/apt/sources.list.d/debian.sources or /etc/apt/sources.list"
APT_DIR=$ROOT/apt/$(printf '%s\n' "$entries" | sha256sum | cut -c1-12)
VERSIONS=$APT_DIR/versions

apt_setup() {
    mkdir -p "$APT_DIR/sources.list.d" "$APT_DIR/lists/partial" "$APT_DIR/cache/archives/partial"
    printf '%s\n' "$entries" | grep '^deb-src ' >"$APT_DIR/sources.list" || true
    printf '%s\n' "$entries" | grep -v '^deb-src ' >"$APT_DIR/sources.list.d/debian-src.sources" || true
    # APT_CONFIG is read before /etc/apt/apt.conf.d, -c after it: the file is
    # given both ways so the system's update hooks (appstream, packagekit,
    # docker-clean) stay out of a private update.
    cat >"$APT_DIR/apt.conf" <<EOF
Dir::Etc::SourceList "$APT_DIR/sources.list";
Dir::Etc::SourceParts "$APT_DIR/sources.list.d";
Dir::State::Lists "$APT_DIR/lists";
Dir::Cache "$APT_DIR/cache";
Dir::Cache::pkgcache "pkgcache.bin";
Dir::Cache::srcpkgcache "srcpkgcache.bin";
Acquire::Languages "none";
APT::Sandbox::User "root";
#clear APT::Update::Pre-Invoke;
#clear APT::Update::Post-Invoke;
#clear APT::Update::Post-Invoke-Success;
#clear DPkg::Post-Invoke;
EOF
    export APT_CONFIG=$APT_DIR/apt.conf
}

private_apt() { "$1" -c "$APT_CONFIG" "${@:2}"; }

# Reads the archive's lists and notes which version of each source package it
# offers; the .dsc names give them, as apt-get source will fetch them.
refresh_lists() {
    apt_setup
    note "reading the archive's source lists"
    private_apt apt-get update >"$APT_DIR/update.log" 2>&1 ||
        { tail -n 20 "$APT_DIR/update.log" >&2; die "apt-get update failed (log: $APT_DIR/update.log)"; }
    private_apt apt-get source --only-source --print-uris "${SOURCES[@]}" 2>"$APT_DIR/print-uris.log" |
        awk '$2 ~ /\.dsc$/ { dsc = $2; sub(/\.dsc$/, "", dsc); split(dsc, part, "_"); print part[1], part[2] }' \
        >"$VERSIONS.tmp" || true
    local package
    for package in "${SOURCES[@]}"; do
        grep -q "^$package " "$VERSIONS.tmp" || die "the archive has no source package $package (see $APT_DIR/print-uris.log)"
    done
    mv "$VERSIONS.tmp" "$VERSIONS"
}

LISTS_FRESH=
if [[ -n ${GROWLSMITH_DEPS_REFRESH:-} || ! -s $VERSIONS ]]; then
    refresh_lists
    LISTS_FRESH=1
fi

tools=$(dpkg-query -W -f='${Package} ${Version}\n' "${TOOL_PACKAGES[@]}" 2>/dev/null) ||
    die "needs ${TOOL_PACKAGES[*]} (apt-get install them)"
gcc_version=$($CC -dumpversion) || die "$CC does not run"
manifest=$(cat "$VERSIONS"; printf '%s\n' "$tools"; sha256sum "$SELF" "$TOOLCHAIN" | cut -d' ' -f1)
KEY=gcc${gcc_version%%-*}-$(printf '%s\n' "$manifest" | sha256sum | cut -c1-16)
PREFIX=$ROOT/$KEY
STAMP=.complete

# Text files of a prefix name it by its absolute path; a cache restored
# elsewhere is mended by rewriting them.
relocate() {
    local from=$1 to=$2 dir=$3 pattern replacement
    [[ $from == "$to" ]] && return
    pattern=$(printf '%s' "$from" | sed 's/[][\.*^$|]/\\&/g')
    replacement=$(printf '%s' "$to" | sed 's/[\&|]/\\&/g')
    { grep -rlIF -- "$from" "$dir" || true; } | while read -r file; do sed -i "s|$pattern|$replacement|g" "$file"; done
}

finished() {
    [[ -f $PREFIX/$STAMP ]] || return 1
    local built_at
    built_at=$(cat "$PREFIX/$STAMP")
    if [[ $built_at != "$PREFIX" ]]; then
        relocate "$built_at" "$PREFIX" "$PREFIX"
        echo "$PREFIX" >"$PREFIX/$STAMP"
    fi
}

if finished; then
    echo "$PREFIX" >&3
    exit 0
fi

# --- building ---------------------------------------------------------------

exec 9>"$ROOT/.lock"
flock 9 # a second run started meanwhile waits, then finds the prefix
if finished; then
    echo "$PREFIX" >&3
    exit 0
fi

for tool in cmake ninja make dpkg-source apt-get "$TRIPLET-pkg-config"; do
    command -v "$tool" >/dev/null || die "needs $tool on PATH"
done

WORK=$ROOT/.work/$KEY
STAGE=$WORK/prefix # renamed to $PREFIX once complete
LOGS=$WORK/logs
rm -rf "$WORK"
mkdir -p "$WORK/src" "$WORK/build" "$LOGS" "$STAGE"
# Some builds resolve a relative install path against the current folder.
cd "$WORK"
JOBS=$(nproc)
started=$SECONDS
note "building into $PREFIX with $JOBS jobs; logs in $LOGS"

# Runs a command with its output in LOG's file; on a failure shows the file's tail.
step() {
    local log=$LOGS/$1.log
    shift
    "$@" >>"$log" 2>&1 </dev/null && return
    tail -n 40 "$log" >&2
    die "$(basename "$log" .log): '$1' failed (log: $log)"
}

[[ -n ${APT_CONFIG:-} ]] || apt_setup
(
    cd "$WORK/src"
    # mpg123's upstream signature (.asc) is not in the archive: apt fails the
    # whole download and unpacks nothing. The files it did fetch were checked
    # against the signed lists; the .dsc checksums are checked again below.
    private_apt apt-get source --only-source --download-only "${SOURCES[@]}" >"$LOGS/download.log" 2>&1 || true
)
missing=
while read -r package version; do
    dsc=$WORK/src/${package}_$version.dsc
    if [[ ! -f $dsc ]]; then missing+=" $package"; continue; fi
    (cd "$WORK/src" && awk '/^Checksums-Sha256:/ { on = 1; next } /^[^ ]/ { on = 0 }
            on && $3 !~ /\.asc$/ { print $1 "  " $3 }' "$dsc" | sha256sum --quiet -c -) >>"$LOGS/download.log" 2>&1 ||
        missing+=" $package"
done <"$VERSIONS"
if [[ -n $missing ]]; then
    # Old lists may name versions the archive has dropped since: read them
    # again once, which gives a new key.
    if [[ -z $LISTS_FRESH && -z ${GROWLSMITH_DEPS_RETRIED:-} ]]; then
        note "could not fetch$missing; reading the lists again"
        rm -rf "$WORK"
        GROWLSMITH_DEPS_RETRIED=1 GROWLSMITH_DEPS_REFRESH=1 exec "$SELF" "$ROOT" >&3
    fi
    tail -n 20 "$LOGS/download.log" >&2
    die "could not fetch the sources of$missing (log: $LOGS/download.log)"
fi

declare -A SRC
while read -r package version; do
    step unpack dpkg-source --no-check -x "$WORK/src/${package}_$version.dsc" "$WORK/src/$package"
    SRC[$package]=$WORK/src/$package
done <"$VERSIONS"

# Nothing from the build machine: no host .pc file, no host CMake package.
export PKG_CONFIG_LIBDIR=$STAGE/lib/pkgconfig:$SYSROOT/lib/pkgconfig
unset PKG_CONFIG_PATH PKG_CONFIG_SYSROOT_DIR
# The libraries keep source file names for their messages; not our folders.
export CFLAGS="-ffile-prefix-map=$WORK/src/=" CXXFLAGS="-ffile-prefix-map=$WORK/src/="

package_started=
begin() {
    [[ -z $package_started ]] || note "  done in $((SECONDS - package_started)) s"
    package_started=$SECONDS
    local version
    version=$(awk -v p="$1" '$1 == p { print $2 }' "$VERSIONS")
    note "$1${version:+ $version}"
}

# Debian's MinGW zlib, copied in: CMake's find_library prefers its DLL import
# library beside it, and the prefix then answers for zlib by itself.
mkdir -p "$STAGE/lib/pkgconfig" "$STAGE/include"
cp "$SYSROOT/lib/libz.a" "$STAGE/lib/"
cp "$SYSROOT/include/zlib.h" "$SYSROOT/include/zconf.h" "$STAGE/include/"
cat >"$STAGE/lib/pkgconfig/zlib.pc" <<EOF
prefix=$STAGE
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: zlib
Description: zlib compression library
Version: $(sed -n 's/^Version: *//p' "$SYSROOT/lib/pkgconfig/zlib.pc")
Libs: -L\${libdir} -lz
Cflags: -I\${includedir}
EOF

# Release, static, and none of the programs, tests or documents.
cmake_package() {
    local name=$1 source=$2
    shift 2
    local build=$WORK/build/$name
    step "$name" cmake -S "$source" -B "$build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DGROWLSMITH_WINDOWS_PREFIX="$STAGE" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$STAGE" \
        -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF "$@"
    step "$name" cmake --build "$build" -j "$JOBS"
    step "$name" cmake --install "$build"
}

# The tarballs' own configure scripts: Debian regenerates them with
# autoreconf, which the build machine need not have, so Debian's patches to
# Makefile.am (lame's .pc file and -msse, neither needed here) do not apply.
autotools_package() {
    local name=$1 source=$2
    shift 2
    step "$name" env -C "$source" ./configure --host="$TRIPLET" --prefix="$STAGE" \
        --disable-shared --enable-static CC="$CC" CFLAGS="-O2 $CFLAGS" "$@"
    step "$name" make -C "$source" -j "$JOBS"
    step "$name" make -C "$source" install
}

begin libogg
cmake_package libogg "${SRC[libogg]}" -DINSTALL_DOCS=OFF

begin libvorbis
cmake_package libvorbis "${SRC[libvorbis]}"

# FLAC's stack protector links libssp, which brings a dynamic libstdc++ back
# despite -static; fortify needs it too.
begin flac
cmake_package flac "${SRC[flac]}" -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
    -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_OGG=ON \
    -DWITH_FORTIFY_SOURCE=OFF -DWITH_STACK_PROTECTOR=OFF

# Opus 1.3.1's CMake files lack opus_buildtype.cmake; its configure works.
# Without the two flags the library calls __memcpy_chk, which MinGW lacks.
begin opus
autotools_package opus "${SRC[opus]}" --disable-maintainer-mode --disable-doc --disable-extra-programs \
    --disable-stack-protector CPPFLAGS=-D_FORTIFY_SOURCE=0

# libsndfile only encodes with LAME; mpg123 decodes.
begin lame
autotools_package lame "${SRC[lame]}" --disable-frontend --disable-decoder --disable-gtktest

begin mpg123
cmake_package mpg123 "${SRC[mpg123]}/ports/cmake" -DBUILD_PROGRAMS=OFF -DBUILD_LIBOUT123=OFF

# libsndfile turns FLAC and Vorbis on only with Opus found too, MP3 only with
# both LAME and mpg123, and says so nowhere but in its config.h: checked
# below. Its FindFLAC drops FLAC__NO_DLL, without which FLAC's functions are
# declared dllimport.
begin libsndfile
cmake_package libsndfile "${SRC[libsndfile]}" -DCMAKE_C_FLAGS="$CFLAGS -DFLAC__NO_DLL" \
    -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=ON -DENABLE_EXPERIMENTAL=OFF -DBUILD_PROGRAMS=OFF \
    -DBUILD_EXAMPLES=OFF -DBUILD_REGTEST=OFF -DENABLE_CPACK=OFF -DINSTALL_MANPAGES=OFF
for feature in HAVE_EXTERNAL_XIPH_LIBS HAVE_MPEG; do
    grep -qE "^#define $feature 1" "$WORK/build/libsndfile/src/config.h" ||
        die "libsndfile was configured without $feature (log: $LOGS/libsndfile.log)"
done

# No AVX for the double-precision resampler, as for FFTW below; the
# single-precision one (SSE) serves the default quality.
begin libsoxr
cmake_package libsoxr "${SRC[libsoxr]}" -DWITH_OPENMP=OFF -DWITH_LSR_BINDINGS=OFF -DWITH_CR64S=OFF \
    -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF
# Its CMake files write soxr.pc everywhere but on Windows.
cat >"$STAGE/lib/pkgconfig/soxr.pc" <<EOF
prefix=$STAGE
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: soxr
Description: High quality, one-dimensional sample-rate conversion library
Version: $(awk '$1 == "libsoxr" { sub(/-[^-]*$/, "", $2); print $2 }' "$VERSIONS")
Libs: -L\${libdir} -lsoxr
Cflags: -I\${includedir}
EOF

# Single precision only, the one Growlsmith uses. Without WITH_OUR_MALLOC it
# finds no aligned malloc under MinGW. No AVX: GCC cannot align the stack to
# 32 bytes on Win64 (GCC bug 54412), so spilled AVX registers can crash;
# SSE2 is x86-64's baseline.
begin fftw3
cmake_package fftw3 "${SRC[fftw3]}" -DENABLE_FLOAT=ON -DENABLE_SSE2=ON -DBUILD_TESTS=OFF \
    -DDISABLE_FORTRAN=ON -DCMAKE_C_FLAGS="$CFLAGS -DWITH_OUR_MALLOC"
# FFTW 3.3.10's CMake files still call it 3.3.9.
fftw_version=$(awk '$1 == "fftw3" { sub(/-[^-]*$/, "", $2); print $2 }' "$VERSIONS")
sed -i "s/^Version: .*/Version: $fftw_version/" "$STAGE/lib/pkgconfig/fftw3f.pc"
sed -i "s/PACKAGE_VERSION \"[^\"]*\"/PACKAGE_VERSION \"$fftw_version\"/" "$STAGE/lib/cmake/fftw3f/FFTW3fConfigVersion.cmake"

begin libpng1.6
cmake_package libpng "${SRC[libpng1.6]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF \
    -DPNG_TESTS=OFF -DZLIB_LIBRARY="$STAGE/lib/libz.a" -DZLIB_INCLUDE_DIR="$STAGE/include"

# No nasm on the build machine; JUCE's JPEG code includes jpegint.h, which
# libjpeg-turbo keeps to itself.
begin libjpeg-turbo
cmake_package libjpeg-turbo "${SRC[libjpeg-turbo]}" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
    -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
cp "${SRC[libjpeg-turbo]}/jpegint.h" "$STAGE/include/"

begin googletest
cmake_package googletest "${SRC[googletest]}" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON

# --- making the prefix right for a static link -------------------------------

begin "checking the prefix"
pc=$STAGE/lib/pkgconfig

# libsndfile's CMake package asks for Opus, LAME and mpg123 by the names of
# its own Find modules; Opus (built with configure) and LAME install no CMake
# package, so the modules ship beside it and its config finds them itself.
mkdir -p "$STAGE/lib/cmake/SndFile/modules"
cp "${SRC[libsndfile]}"/cmake/{FindOpus,Findmp3lame,FindMpg123}.cmake "$STAGE/lib/cmake/SndFile/modules/"
# shellcheck disable=SC2016 # CMake's variables, not the shell's
sed -i -e '/^include (CMakeFindDependencyMacro)/i set (_SndFile_module_path "${CMAKE_MODULE_PATH}")\nlist (INSERT CMAKE_MODULE_PATH 0 "${CMAKE_CURRENT_LIST_DIR}/modules")' \
    -e '/^include (${CMAKE_CURRENT_LIST_DIR}\/SndFileTargets.cmake)/i set (CMAKE_MODULE_PATH "${_SndFile_module_path}")' \
    "$STAGE/lib/cmake/SndFile/SndFileConfig.cmake"
grep -q _SndFile_module_path "$STAGE/lib/cmake/SndFile/SndFileConfig.cmake" || die "SndFileConfig.cmake has changed"

# mpg123's wide-character file names call shlwapi; its .pc file forgets it.
grep -q -- -lshlwapi "$pc/libmpg123.pc" || sed -i '/^Libs.private:/ s/$/ -lshlwapi/' "$pc/libmpg123.pc"
# Only the static FLAC is here.
grep -q FLAC__NO_DLL "$pc/flac.pc" || sed -i '/^Cflags:/ s/$/ -DFLAC__NO_DLL/' "$pc/flac.pc"
# Nothing here is shared, so nothing is private: fold Requires.private and
# Libs.private into Requires and Libs. A plain --libs query, such as CMake's
# pkg_check_modules makes, then links too.
for file in "$pc"/*.pc; do
    awk '
        /^Requires\.private:/ { requires = requires " " substr($0, index($0, ":") + 1); next }
        /^Libs\.private:/ { libs = libs " " substr($0, index($0, ":") + 1); next }
        { line[++n] = $0 }
        END {
            for (i = 1; i <= n; i++) {
                if (line[i] ~ /^Requires:/) { line[i] = line[i] requires; requires = "" }
                if (line[i] ~ /^Libs:/) { line[i] = line[i] libs; libs = "" }
            }
            for (i = 1; i <= n; i++) print line[i]
            if (requires != "") print "Requires:" requires
        }' "$file" >"$file.tmp"
    mv "$file.tmp" "$file"
done

# What no consumer links: programs, libtool archives, manuals, autoconf macros.
# FLAC installs libFLAC++'s headers even when libFLAC++ is not built.
rm -rf "${STAGE:?}/bin" "$STAGE/doc" "$STAGE/share/man" "$STAGE/share/doc" "$STAGE/share/aclocal" "$STAGE/include/FLAC++"
find "$STAGE/lib" -name '*.la' -delete
# The licences, for the installer to carry (zlib's comes with its Debian
# package, which the installer takes from the machine).
while read -r package version; do
    mkdir -p "$STAGE/share/licences/$package"
    cp "${SRC[$package]}/debian/copyright" "$STAGE/share/licences/$package/copyright"
done <"$VERSIONS"
printf '%s\n' "$manifest" >"$STAGE/versions.txt"

for lib in ogg vorbis vorbisenc vorbisfile FLAC opus mp3lame mpg123 sndfile soxr fftw3f png16 jpeg \
    z gtest gtest_main gmock gmock_main; do
    [[ -f $STAGE/lib/lib$lib.a ]] || die "lib$lib.a was not installed"
done
dlls=$(find "$STAGE" \( -name '*.dll' -o -name '*.dll.a' -o -name '*.exe' \) -print)
[[ -z $dlls ]] || die "the prefix holds DLLs or programs: $dlls"

# A program links against every module, with --static and without, as the
# Windows build will.
modules=(sndfile flac vorbisenc vorbisfile ogg opus libmpg123 soxr fftw3f libpng libjpeg zlib gtest gmock)
check=$WORK/build/link-check
mkdir -p "$check"
cat >"$check/main.c" <<'EOF'
#include <sndfile.h>
#include <mpg123.h>
#include <soxr.h>
#include <fftw3.h>
#include <png.h>
#include <stdio.h>
#include <jpeglib.h>
int main(void)
{
    struct jpeg_error_mgr jerr;
    SF_INFO info = { 0 };
    SNDFILE *file = sf_open("missing.wav", SFM_READ, &info);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(16, 0, 0, FFTW_ESTIMATE);
    return mpg123_init() + (file != 0) + (plan != 0) + (soxr_version() == 0)
        + (png_get_libpng_ver(0) == 0) + (jpeg_std_error(&jerr) == 0) + (sf_version_string() == 0);
}
EOF
# shellcheck disable=SC2046 # pkg-config's words are meant to split
step link-check "$CC" -static -o "$check/plain.exe" "$check/main.c" \
    $(PKG_CONFIG_LIBDIR=$pc "$TRIPLET-pkg-config" --cflags --libs "${modules[@]}")
# shellcheck disable=SC2046
step link-check "$CC" -static -o "$check/static.exe" "$check/main.c" \
    $(PKG_CONFIG_LIBDIR=$pc "$TRIPLET-pkg-config" --static --cflags --libs "${modules[@]}")

# --- done: rename into place, the stamp written last -------------------------

note "  done in $((SECONDS - package_started)) s"
relocate "$STAGE" "$PREFIX" "$STAGE"
echo "$PREFIX" >"$STAGE/$STAMP"
rm -rf "$PREFIX"
mv "$STAGE" "$PREFIX"
rm -rf "$WORK/src" "$WORK/build"
note "built in $((SECONDS - started)) s"
echo "$PREFIX" >&3

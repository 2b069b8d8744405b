#!/usr/bin/env bash
# Installs the Debian packages Growlsmith needs to build, run and test, but only
# those that are missing, so a second run costs a second and needs no network.
set -euo pipefail

packages=(
    # toolchain
    cmake ninja-build g++ pkg-config ccache
    # JUCE and the system codecs Debian's JUCE links against
    juce-modules-source libflac-dev libvorbis-dev libogg-dev libfftw3-dev libjack-jackd2-dev
    # the decoder for what JUCE cannot read
    libsndfile1-dev libmpg123-dev
    # the command line's parser, and the resampler for finished loops
    libcli11-dev libsoxr-dev
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev
    # scripts/compare-cli.sh, which compares the JSON of two builds
    jq
    # a font for off-screen text, and what the window tests drive
    fonts-dejavu-core xvfb xauth x11-utils x11-xserver-utils xdotool imagemagick zenity sox libx11-dev libxfixes-dev time
    # the pitch tracker benchmarks/tracking.sh compares against
    aubio-tools
    # a paced virtual audio device, and a recorder for it
    jackd2 libasound2-plugins jack-capture
    # the fuzzer
    clang libclang-rt-14-dev
    # rendering the icon artwork
    librsvg2-bin
    # the man page and the Debian package
    help2man dpkg-dev
    # spreading batches over machines, as the README shows
    parallel
    # Godot 3, headless: the addon's tests play a bank inside it
    godot3-server
    # the Windows build: MinGW-w64 (posix threads) with Debian's MinGW zlib,
    # what unpacks the Debian sources of the other libraries, Wine to test it
    # on, and NSIS for its installer
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64
    libz-mingw-w64-dev xz-utils bzip2 wine wine64 nsis
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
$sudo apt-get update -q
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"

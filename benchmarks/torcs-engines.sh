# shellcheck shell=bash
# The real engines the benchmarks share: the car engine samples of Debian's
# torcs-data package, which nobody here recorded. Sourced, not run.

# The longer engine recordings of the package, a second or more each.
torcs_engines=(935 944 alpha-romeo cleanviper clkdtmb2 corolla1400hi2 f360 ferrarif355 ford1b ford2c gt40
               impreza2002_engine lamborghinidiablo lotus mclarenf1 nsx porsche_engine renault-v10 viper2 viper_long)

# Lists in torcs_recordings those of the engines that are installed, or else
# fetched before into BUILD_DIR/seam-recordings; fetches the package there
# once with apt-get download when neither has them, and says so, ending with
# WITHOUT_THEM, when it cannot.
# usage: find_torcs_recordings SCRIPT_NAME BUILD_DIR WITHOUT_THEM
find_torcs_recordings() {
    local script=$1 cache=$2/seam-recordings without=$3
    local installed=/usr/share/games/torcs/data/sound
    local folder

    if [ -f "$installed/${torcs_engines[0]}.wav" ]; then
        folder=$installed
    else
        folder=$cache/usr/share/games/torcs/data/sound
        if [ ! -f "$folder/${torcs_engines[0]}.wav" ]; then
            mkdir -p "$cache"
            if (cd "$cache" && apt-get download -q torcs-data >/dev/null 2>&1); then
                # Only the engine samples, a few megabytes of its half a gigabyte.
                dpkg-deb --fsys-tarfile "$cache"/torcs-data_*.deb \
                    | tar -x -C "$cache" --wildcards './usr/share/games/torcs/data/sound/*.wav'
                rm -f "$cache"/torcs-data_*.deb
            else
                echo "$script: torcs-data could not be fetched; $without" >&2
            fi
        fi
    fi

    torcs_recordings=()
    for engine in "${torcs_engines[@]}"; do
        if [ -f "$folder/$engine.wav" ]; then
            torcs_recordings+=("$folder/$engine.wav")
        fi
    done
}

#!/usr/bin/env bash
# The Windows growlsmith-cli, under Wine, held to the Linux one built from
# the same tree: scripts/compare-cli.sh on the cases parity-cases.txt lists,
# each the same exit code, messages, file names and bytes, or within the
# bounds the script names for two C runtimes.
#
# usage: cli_parity_test.sh LINUX_CLI WINDOWS_CLI WINE_RUN LINUX_BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export WINE_RUN=$3
export BUILD_DIR=$4
export COMPARE_CLI_ONLY=$here/parity-cases.txt
exec "$here/../../scripts/compare-cli.sh" "$1" "$2"

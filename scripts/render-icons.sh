#!/usr/bin/env bash
# Renders the icons' artwork (resources/icon.svg for Growlsmith,
# resources/bank-icon.svg for Growlsmith Bank) into the square PNG sizes each
# program embeds and its desktop entry installs. The PNGs are kept
# in the repository so a build needs no SVG renderer.
set -euo pipefail
cd "$(dirname "$0")/.."
for size in 16 32 48 256; do
    rsvg-convert --width "$size" --height "$size" --output "resources/icon-$size.png" resources/icon.svg
    rsvg-convert --width "$size" --height "$size" --output "resources/bank-icon-$size.png" resources/bank-icon.svg
done
echo "Rendered resources/icon-{16,32,48,256}.png and resources/bank-icon-{16,32,48,256}.png"

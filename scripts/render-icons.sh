#!/usr/bin/env bash
# Renders the application icon artwork (resources/icon.svg) into the square
# PNG sizes the app embeds and the desktop entry installs. The PNGs are kept
# in the repository so a build needs no SVG renderer.
set -euo pipefail
cd "$(dirname "$0")/.."
for size in 16 32 48 256; do
    rsvg-convert --width "$size" --height "$size" --output "resources/icon-$size.png" resources/icon.svg
done
echo "Rendered resources/icon-{16,32,48,256}.png"

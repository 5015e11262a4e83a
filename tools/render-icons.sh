#!/usr/bin/env bash
# Regenerates the committed icon set from icons/icon.svg (run by hand after
# editing the drawing): Chromium renders the SVG, ImageMagick scales it and
# writes the .ico, make-icns.mjs packs the .icns.
set -euo pipefail
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --default-background-color=00000000 \
  --window-size=512,512 --screenshot="$tmp/512.png" "file://$PWD/icons/icon.svg" 2>/dev/null
for s in 32 128 256; do
  convert -background none "$tmp/512.png" -resize "${s}x${s}" -define png:color-type=6 "$tmp/$s.png"
done
cp "$tmp/32.png" icons/32x32.png
cp "$tmp/128.png" icons/128x128.png
cp "$tmp/256.png" icons/128x128@2x.png
convert "$tmp/512.png" -define icon:auto-resize=256,128,48,32,16 icons/icon.ico
node tools/make-icns.mjs icons/icon.icns "$tmp/128.png" "$tmp/256.png" "$tmp/512.png"

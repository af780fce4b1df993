#!/usr/bin/env bash
# Pictures kept in a document, against their peers, in seconds:
#   keep    `kvpage picture` writing a page of N JPEG pictures (about 2 MB
#           each) into a compound file in mode 1, beside `cp` of the same
#           bytes: the JPEG bytes go into the streams unchanged, so the goal
#           is within 2x of the copy (nothing re-encoded)
#   reopen  `kvpage picture-draw`: reading that file back, decoding every
#           picture and drawing the page to a PNG, beside ImageMagick's
#           `convert` scaling the same N files into one 2000 x 1400 montage
#           (goal: no slower)
#   bench/pictures.sh BIN_DIR [N]
set -euo pipefail
BIN=$(cd "${1:?usage: pictures.sh BIN_DIR [N]}" && pwd)
N=${2:-50}
IM=$(command -v convert-im6.q16 || true)
[ -n "$IM" ] || { echo "ImageMagick (imagemagick) is needed as the peer" >&2; exit 1; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }'; }

# One noisy picture of about 2 MB, copied N times (the bytes are what counts).
"$IM" -size 2000x1500 plasma:fractal -attenuate 0.4 +noise Gaussian -quality 92 one.jpg
mkdir -p pics
for i in $(seq 1 "$N"); do cp one.jpg "pics/p$i.jpg"; done
echo "picture: $(stat -c %s one.jpg) bytes, $N of them"

t=$(now); cp -r pics copy; sync; tcp=$(since "$t")
t=$(now); "$BIN/kvpage" picture doc.zdx pics/*.jpg --mode 1 > /dev/null; sync; tkeep=$(since "$t")
echo "keep    kvpage $tkeep  cp $tcp  ratio $(ratio "$tkeep" "$tcp")"

t=$(now); "$BIN/kvpage" picture-draw doc.zdx page.png > /dev/null; tdraw=$(since "$t")
t=$(now); "$IM" pics/*.jpg -resize 200x140 +append -resize 2000x1400 montage.png; tim=$(since "$t")
echo "reopen  kvpage $tdraw  convert $tim  ratio $(ratio "$tdraw" "$tim")"

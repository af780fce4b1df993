#!/usr/bin/env bash
# The command window under a flood of output: `for (i in 1:N) print i` in
# korvane's command window beside the same script run by quillet in an
# xterm, both on one Xvfb display (1280x1024), hyperfine interleaving the
# runs. Each program also runs the script with N = 0, so that its start and
# end can be told from the flood itself. Goal: korvane's flood no slower
# than xterm's. Needs xvfb-run, xterm and hyperfine (skipped without).
#   command_window.sh BIN_DIR [N]
set -euo pipefail
bin=$(cd "${1:?usage: command_window.sh BIN_DIR [N]}" && pwd)
n=${2:-1000000}
for tool in xvfb-run xterm hyperfine; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed: skipped"; exit 0; }
done
work=$(mktemp -d "${TMPDIR:-/var/tmp}/kvcmdw.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config" "$work/home"

script() {  # script COUNT FILE: the flood, then the end of the program
  cat > "$2" <<VN
app = ObjGetFirst(0, "OBJ_APPLICATION");
ObjSet(app, 33, 1);
for (i in 1:$1) print i
ObjSet(app, 19);
VN
}
script "$n" "$work/flood.vn"
script 0 "$work/empty.vn"
# quillet has no application object: the same loop alone.
printf 'for (i in 1:%s) print i\n' "$n" > "$work/flood_q.vn"
printf 'x = 0;\n' > "$work/empty_q.vn"

cat > "$work/run.sh" <<SH
export XDG_CONFIG_HOME="$work/config" HOME="$work/home" LD_LIBRARY_PATH="$bin"
cd "$work"
echo "load average: \$(cut -d' ' -f1-3 /proc/loadavg)"
hyperfine --warmup 1 --runs 5 --style basic \\
  -n "korvane, N=$n" "'$bin/korvane' -ini '$work/flood.vn'" \\
  -n "xterm + quillet, N=$n" "xterm -geometry 132x50 -e '$bin/quillet' '$work/flood_q.vn'" \\
  -n "korvane, N=0" "'$bin/korvane' -ini '$work/empty.vn'" \\
  -n "xterm + quillet, N=0" "xterm -geometry 132x50 -e '$bin/quillet' '$work/empty_q.vn'"
SH
xvfb-run -a -s '-screen 0 1280x1024x24' bash "$work/run.sh" 2>&1 | grep -v "cannot load font"

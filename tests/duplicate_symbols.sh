#!/usr/bin/env bash
# Fails when one of our symbols is defined (exported) by two of our binaries.
#   duplicate_symbols.sh LIST
# LIST names every program and shared library the build makes, one path a
# line (the build writes it from its targets, so a stale file left in bin/
# by a renamed target is not read, and a new target is read without
# changing this script).
#
# A symbol exported twice is resolved by load order: the program's copy
# silently replaces the library's (or one library's another's), and the two
# programs then give different answers. A replacement belongs behind a seam
# the host installs.
#
# Not counted:
# - names that only programs define (no two programs share a process);
# - vague linkage (types V, W, v, w, u): templates, inline functions and
#   their statics, which every user carries and the loader merges;
# - copies a program makes of a library's data (R_X86_64_COPY relocations):
#   the library stays its one owner;
# - versioned names (name@VERSION: the C and C++ runtimes), reserved names
#   (__*: sanitizer runtimes, __bss_start) and the linker's _init, _fini,
#   _edata, _end;
# - entry points that loaders look up by name in one library's handle
#   (dlsym on that library, never by global resolution); ENTRY_POINTS below.
set -euo pipefail

# ql_autoload: every extension library's start (the interpreter's loadlib).
# lm_res_blob: the language libraries' resource block.
# DllGetVersion: the version query of a library loaded by path.
ENTRY_POINTS="ql_autoload lm_res_blob DllGetVersion"

list=${1:?usage: duplicate_symbols.sh LIST}
[ -r "$list" ] || { echo "duplicate_symbols: cannot read $list" >&2; exit 2; }

# The exported definitions of one binary: "symbol<TAB>binary" lines.
definitions() {
  set -o pipefail
  local bin=$1 copies
  copies=$(objdump -R "$bin" | awk '$2 == "R_X86_64_COPY" { n = $3; sub(/@.*/, "", n); print n }')
  nm -D --defined-only "$bin" | awk -v bin="${bin##*/}" -v copies="$copies" -v entries="$ENTRY_POINTS" '
    BEGIN {
      n = split(copies, c, "\n"); for (i = 1; i <= n; ++i) skip[c[i]] = 1
      n = split(entries, e, " "); for (i = 1; i <= n; ++i) skip[e[i]] = 1
      skip["_init"] = skip["_fini"] = skip["_edata"] = skip["_end"] = 1
    }
    NF == 3 && $2 !~ /^[VWvwuA]$/ && $3 !~ /@/ && $3 !~ /^__/ && !($3 in skip) { print $3 "\t" bin }'
}
export -f definitions
export ENTRY_POINTS

missing=0
while IFS= read -r bin; do
  if [ -n "$bin" ] && [ ! -f "$bin" ]; then
    echo "duplicate_symbols: $bin is not built (build everything before this test)" >&2
    missing=1
  fi
done <"$list"
[ "$missing" -eq 0 ] || exit 2

# Each binary read on its own, several at once (the sanitizer builds are
# large), each into a file of its own so that no lines interleave.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
grep -v '^$' "$list" | xargs -d '\n' -P "$(nproc)" -I{} bash -c 'definitions "$1" >"$2/${1//\//_}"' _ {} "$work"
defs=$work/all
cat "$work"/* >"$defs"

# Two programs never share a process: a name counts when a shared library
# is among its definers (a program and a library it loads, or two
# libraries). This also leaves out what sanitizer runtimes linked into
# every program export (malloc, memcpy, ... in clang's builds).
dups=$(sort -u "$defs" | awk -F'\t' '
  { where[$1] = where[$1] " " $2; count[$1]++; if ($2 ~ /\.so(\.|$)/) libs[$1]++ }
  END { for (s in count) if (count[s] > 1 && libs[s] > 0) print s ":" where[s] }' | sort)
if [ -n "$dups" ]; then
  echo "Symbols defined in more than one of our binaries (symbol: binaries):"
  # Demangled beside the raw name, so that the owner is easy to find.
  while IFS= read -r line; do
    name=${line%%:*}
    pretty=$(printf '%s\n' "$name" | c++filt)
    if [ "$pretty" != "$name" ]; then echo "  $pretty [$line]"; else echo "  $line"; fi
  done <<<"$dups"
  exit 1
fi
echo "duplicate_symbols: $(wc -l <"$list") binaries, no symbol defined twice"

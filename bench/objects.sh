#!/usr/bin/env bash
# Collected objects against Lua 5.4 doing the same work, in seconds (best of
# REPS): N small maps made by a script and collected; N string keys set and
# looked up in one map; one full collection while N maps are alive. The
# ratios say how many times longer quillet took than Lua.
#   bench/objects.sh BIN_DIR [N]
set -euo pipefail
BIN=${1:?usage: objects.sh BIN_DIR [N]}
N=${2:-1000000}
REPS=3

declare -A ours lua
while read -r name n t; do ours[$name]=$t; done < <("$BIN/objects_bench" "$N" "$REPS" | grep -v live_objects)

if command -v lua5.4 > /dev/null; then
  while read -r name t; do lua[$name]=$t; done < <(lua5.4 - "$N" "$REPS" <<'LUAEOF'
local n, reps = tonumber(arg[1]), tonumber(arg[2])
local function best(f)
  local t = math.huge
  for _ = 1, reps do
    local t0 = os.clock(); f(); t = math.min(t, os.clock() - t0)
  end
  return t
end
print("create", best(function()
  local m
  for i = 1, n do m = {a = i} end
  m = nil; collectgarbage()
end))
print("strkeys", best(function()
  local t = {}
  for i = 1, n do t["k" .. i] = i end
  local s = 0
  for i = 1, n do s = s + t["k" .. i] end
  assert(s == n * (n + 1) / 2)
  t = nil; collectgarbage()
end))
local keep = {}
for i = 1, n do keep[i] = {} end
print("collect_live", best(function() collectgarbage() end))
LUAEOF
)
fi

for name in create strkeys collect_live; do
  if [ -n "${lua[$name]:-}" ]; then
    printf '%-14s n=%-8s quillet %10s s   lua5.4 %10.6f s   quillet/lua = %s\n' "$name" "$N" "${ours[$name]}" \
      "${lua[$name]}" "$(awk -v a="${ours[$name]}" -v b="${lua[$name]}" 'BEGIN { printf "%.2f", a / b }')"
  else
    printf '%-14s n=%-8s quillet %10s s   (lua5.4 not installed)\n' "$name" "$N" "${ours[$name]}"
  fi
done

// The registry of page-item kinds and of the script types of the libraries
// above the model.
#include "model/block_factory.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Function-local: the registrars of other libraries run during their own
// static initialisation, in whatever order the loader picks.
// By rank, then in the order of registration.
std::vector<std::pair<int, ItemKind>>& Kinds() {
  static std::vector<std::pair<int, ItemKind>> kinds;
  return kinds;
}

std::vector<std::pair<int, int (*)()>>& ScriptTypes() {
  static std::vector<std::pair<int, int (*)()>> types;
  return types;
}

}  // namespace

// The upper bound puts a new kind behind those of equal rank. With ranks 10, 20, 20 a new 20 goes
// last and a new 10 second.
void RegisterItemKind(int rank, const ItemKind& kind) {
  auto& kinds = Kinds();
  auto at = std::upper_bound(kinds.begin(), kinds.end(), rank,
                             [](int r, const std::pair<int, ItemKind>& e) { return r < e.first; });
  kinds.insert(at, {rank, kind});
}

// The result points into the registry's vector. A later RegisterItemKind may move the entries, so
// do not keep it across one.
const ItemKind* FindItemKind(uint16_t tag) {
  for (const auto& [rank, k] : Kinds())
    if (k.tag == tag) return &k;
  return nullptr;
}

// Asks from the highest rank down, so the last matching kind wins. A kind whose test also accepts
// more special items has to be registered before those. 0 means that no kind matched.
uint16_t ItemKindTag(const CBlock* item) {
  const auto& kinds = Kinds();
  for (auto it = kinds.rbegin(); it != kinds.rend(); ++it)
    if (it->second.is(item)) return it->second.tag;
  return 0;
}

void RegisterScriptTypes(int rank, int (*registerTypes)()) {
  auto& types = ScriptTypes();
  auto at = std::upper_bound(types.begin(), types.end(), rank,
                             [](int r, const std::pair<int, int (*)()>& e) { return r < e.first; });
  types.insert(at, {rank, registerTypes});
}

namespace {
// These hooks are null until a library sets them, and the calls below then do nothing or return 0
// or null.
CBlock* (*g_toolItemMaker)(int) = nullptr;
GroupCommand g_group = nullptr, g_ungroup = nullptr;
int (*g_leaveGroup)(CBlock*) = nullptr;
void (*g_outlineGroups)(CBlock*) = nullptr;
}  // namespace

void SetGroupOutline(void (*outline)(CBlock* block)) { g_outlineGroups = outline; }

void OutlineGroupsOf(CBlock* block) {
  if (g_outlineGroups && block) g_outlineGroups(block);
}

// Passes the result through, so it can wrap a return. Outlines are redone only when the set
// succeeded and left no error.
intptr_t OutlineAfterSet(CBlock* block, intptr_t result, const ObjStatus* status) {
  if (result && !(status && status->error)) OutlineGroupsOf(block);
  return result;
}

void SetGroupLeave(int (*leave)(CBlock* block)) { g_leaveGroup = leave; }

// 0 also stands for "no hook set"; BlockScriptDestroy then has the layer remove the block.
int LeaveGroup(CBlock* block) { return g_leaveGroup ? g_leaveGroup(block) : 0; }

void SetGroupCommands(GroupCommand group, GroupCommand ungroup) {
  g_group = group;
  g_ungroup = ungroup;
}

int GroupSelectionOf(CBlockList& list, GdiDC* dc, bool ungroup) {
  GroupCommand command = ungroup ? g_ungroup : g_group;
  return command ? command(list, dc) : 0;
}

void SetToolItemMaker(CBlock* (*make)(int tool)) { g_toolItemMaker = make; }

CBlock* MakeToolItem(int tool) { return g_toolItemMaker ? g_toolItemMaker(tool) : nullptr; }

namespace {
ObjClassCallback g_documentCallback = nullptr, g_pageCallback = nullptr;
}  // namespace

// Set these before kv_register_page_model runs: it leaves out a type whose callback is null.
void SetDocumentScriptCallbacks(ObjClassCallback document, ObjClassCallback page) {
  g_documentCallback = document;
  g_pageCallback = page;
}

ObjClassCallback DocumentScriptCallback() { return g_documentCallback; }
ObjClassCallback PageScriptCallback() { return g_pageCallback; }

int RunRegisteredScriptTypes() {
  int ok = 1;
  // Runs in rank order, and one failure does not stop the rest; it only turns the result to 0.
  for (const auto& [rank, fn] : ScriptTypes()) ok &= fn() ? 1 : 0;
  return ok;
}

// The kinds share one rank and keep their order in the array, so ItemKindTag asks the last of them
// first.
KindRegistrar::KindRegistrar(int rank, const ItemKind* kinds, int count, int (*registerTypes)()) {
  for (int i = 0; i < count; ++i) RegisterItemKind(rank, kinds[i]);
  if (registerTypes) RegisterScriptTypes(rank, registerTypes);
}

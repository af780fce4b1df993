// Who keeps a block. Scripts and undo steps move blocks between a layer,
// groups and the script itself (a free block): taken out of a group,
// emptied out, grouped and ungrouped, put back, destroyed, undone and
// redone, in orders drawn from a seed, over every kind of block a group
// takes. After every statement each block on the page lies in one place,
// held by that place and not deleted; at the end the documents close and
// the interpreter frees what its script made: every block goes, once. Under
// the sanitizers nothing may be freed twice or used after it is gone.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "blocks/group_block.h"
#include "diagram/layer.h"
#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"
#include "model/block_script.h"
#include "model/item_list.h"
#include "obj/objreg.h"
#include "xlib/x_msgbox.h"
#include "xlib/x_text.h"

namespace {

std::string g_faults, g_output;

int QuietBox(void*, int kind, int, const char*) { return kind == X_MB_QUESTION ? X_MB_ANSWER_NO : 0; }
void QuietLog(int, const char*, const char*) {}
void KeepOutput(ScriptContext*, const char* text, int n) { g_output.append(text, size_t(n)); }

int HandleArg(Datum* args, CallInfo* ci, int k) {
  if (ci->nargs < k || args[k].type != DT_REAL_MATRIX || args[k].u.m.count < 1) return 0;
  return int(args[k].u.m.re[1]);
}

// Whether the block is the script's alone: a free block is in no list or
// group and on no page, and its handle works; a deleted one's handle is
// detached.
bool FreeBlock(CBlock* b, const std::string& at) {
  if (b->IsDeleted() != (objreg_is_detached(b->GetHandle()) != 0))
    g_faults += at + ": a block's handle is detached when it is not deleted, or the other way\n";
  if (!b->HeldByScript()) return false;
  if (GroupOf(b) || b->GetOwner() || (b->m_state & BLOCK_INSERTED))
    g_faults += at + ": a free block still names a group, a layer or a list\n";
  return true;
}

void Walk(const std::deque<CBlock*>& items, CBlockHolder* holder, std::set<const CBlock*>& seen, const std::string& at) {
  for (CBlock* b : items) {
    if (!seen.insert(b).second) g_faults += at + ": a block lies in two places\n";
    if (b->m_holder != holder) g_faults += at + ": a block is not held by the list it lies in\n";
    if (b->IsDeleted()) g_faults += at + ": a block on the page is deleted\n";
    if (b->HeldByScript()) g_faults += at + ": the script holds a block of a list\n";
    if (auto* g = dynamic_cast<CLinkBlock*>(b)) Walk(g->m_members, g, seen, at);
  }
}

// _check(L, G, "where", [handles]): the blocks of the layer, and of the
// free group (when it is neither held nor gone), each lie in one place; of
// the handles, a free block lies nowhere and only a deleted one is detached.
Datum* CheckBuiltin(Datum* args, CallInfo* ci) {
  std::string at = ci->nargs >= 3 && args[3].type == DT_STRING_MATRIX ? args[3].u.m.str[1] : "?";
  std::set<const CBlock*> seen;
  if (auto* l = static_cast<CLayer*>(objreg_lookup_typed(HandleArg(args, ci, 1), "OBJ_LAYER")))
    Walk(l->Blocks(), &l->GetBlockList(), seen, at);
  if (auto* g = dynamic_cast<CLinkBlock*>(static_cast<CBlock*>(objreg_lookup(HandleArg(args, ci, 2)))))
    if (g->HeldByScript()) Walk(g->m_members, g, seen, at);
  // The script's handles: a free block lies nowhere.
  if (ci->nargs >= 4 && args[4].type == DT_REAL_MATRIX)
    for (int k = 1; k <= args[4].u.m.count; ++k)
      if (auto* b = static_cast<CBlock*>(objreg_lookup(int(args[4].u.m.re[k]))))
        if (FreeBlock(b, at) && seen.count(b)) g_faults += at + ": a free block lies in a list\n";
  return ql_number(1);
}

// _free(h): 1 when the block is the script's alone (a free block).
Datum* FreeBuiltin(Datum* args, CallInfo* ci) {
  auto* b = static_cast<CBlock*>(objreg_lookup(HandleArg(args, ci, 1)));
  return ql_number(b && FreeBlock(b, "free") ? 1 : 0);
}

// _expect(v, "what"): v is a nonzero scalar.
Datum* ExpectBuiltin(Datum* args, CallInfo* ci) {
  const bool ok = ci->nargs >= 1 && args[1].type == DT_REAL_MATRIX && args[1].u.m.count >= 1 && args[1].u.m.re[1] != 0;
  if (!ok) g_faults += std::string(ci->nargs >= 2 && args[2].type == DT_STRING_MATRIX ? args[2].u.m.str[1] : "?") + "\n";
  return ql_number(1);
}

// _allfree(m, "what"): every handle of m (when m is not 0) is a free block.
Datum* AllFreeBuiltin(Datum* args, CallInfo* ci) {
  const std::string what = ci->nargs >= 2 && args[2].type == DT_STRING_MATRIX ? args[2].u.m.str[1] : "?";
  if (ci->nargs >= 1 && args[1].type == DT_REAL_MATRIX)
    for (int k = 1; k <= args[1].u.m.count; ++k)
      if (int h = int(args[1].u.m.re[k])) {
        auto* b = static_cast<CBlock*>(objreg_lookup(h));
        if (!b || !FreeBlock(b, what)) g_faults += what + ": a member taken out is not the script's\n";
      }
  return ql_number(1);
}

// _members(g, [h1, h2, ...]): the group holds those blocks, bottom-most first.
Datum* MembersBuiltin(Datum* args, CallInfo* ci) {
  auto* g = dynamic_cast<CLinkBlock*>(static_cast<CBlock*>(objreg_lookup(HandleArg(args, ci, 1))));
  std::string want, have;
  if (ci->nargs >= 2 && args[2].type == DT_REAL_MATRIX)
    for (int k = 1; k <= args[2].u.m.count; ++k) want += std::to_string(int(args[2].u.m.re[k])) + " ";
  if (g)
    for (auto it = g->m_members.rbegin(); it != g->m_members.rend(); ++it) have += std::to_string((*it)->GetHandle()) + " ";
  if (want != have) g_faults += "the group holds " + have + "in place of " + want + "\n";
  return ql_number(1);
}

// _group(L), _ungroup(L): the layer's group commands, as the page's menu
// gives them: the two top-most blocks grouped, or every group ungrouped.
Datum* GroupCommand(Datum* args, CallInfo* ci, bool ungroup) {
  auto* l = static_cast<CLayer*>(objreg_lookup_typed(HandleArg(args, ci, 1), "OBJ_LAYER"));
  if (!l) return ql_number(0);
  CBlockList& list = l->GetBlockList();
  list.DeselectAll(nullptr);
  int chosen = 0;
  for (CBlock* b : std::deque<CBlock*>(list.Items()))
    if (ungroup ? dynamic_cast<CLinkBlock*>(b) != nullptr : chosen < 2) {
      list.Select(b, nullptr);
      ++chosen;
    }
  const int r = ungroup ? UngroupSelection(list, nullptr) : GroupSelection(list, nullptr);
  list.DeselectAll(nullptr);
  return ql_number(r);
}
Datum* GroupBuiltin(Datum* args, CallInfo* ci) { return GroupCommand(args, ci, false); }
Datum* UngroupBuiltin(Datum* args, CallInfo* ci) { return GroupCommand(args, ci, true); }

constexpr int kKinds = int(std::size(kGroupMemberTypes));

std::string Block(std::mt19937& rng) { return "b" + std::to_string(rng() % kKinds); }
std::string Group(std::mt19937& rng) { return rng() % 2 ? "g" : "G"; }

// A script of `steps` statements from the seed. Block slot k starts as a
// block of the k-th kind a group takes, placed in the layer; g is a group
// of the page, G a free group.
std::string Script(unsigned seed, int steps, bool closeInScript) {
  std::mt19937 rng(seed);
  std::string s = "d = ObjCreate(\"OBJ_DOCUMENT\"); p = ObjCreate(\"OBJ_PAGE\"); ObjSet(d, 1, p);\n"
                  "L = ObjCreate(\"OBJ_LAYER\"); ObjSet(p, 1, L);\n";
  auto make = [](int k) {
    const std::string v = "b" + std::to_string(k), t = std::string("\"") + kGroupMemberTypes[k] + "\"";
    // A kind that needs a file is given one that is not there.
    return v + " = ObjCreate(" + t + "); if (!" + v + ") " + v + " = ObjCreate(" + t + ", \"none.png\");\n";
  };
  for (int k = 0; k < kKinds; ++k) s += make(k) + "ObjSet(L, 21, b" + std::to_string(k) + ");\n";
  s += "g = ObjCreate(\"OBJ_LINK\"); ObjSet(L, 21, g); G = ObjCreate(\"OBJ_LINK\");\n";
  for (int n = 0; n < steps; ++n) {
    std::string st;
    const std::string b = Block(rng);
    switch (rng() % 19) {
      case 0:
      case 1: st = "ObjSet(" + Group(rng) + ", 20, [" + Block(rng) + ", " + Block(rng) + "]);"; break;
      case 2:
      case 3: st = "ObjGet(" + Group(rng) + ", 22, " + Block(rng) + ");"; break;
      case 4: st = "ObjGet(" + Group(rng) + ", 21);"; break;
      case 5: st = "ObjSet(L, 21, " + (rng() % 3 ? Block(rng) : Group(rng)) + ");"; break;
      case 6: st = "ObjDestroy(" + (rng() % 4 ? Block(rng) : Group(rng)) + ");"; break;
      case 7:
      case 8: st = "ObjSet(p, 26);"; break;  // undo
      case 9: st = "ObjSet(p, 27);"; break;  // redo
      case 10: st = "_ungroup(L);"; break;
      case 11: st = "_group(L);"; break;
      case 12: {
        const int k = int(rng() % kKinds);
        st = make(k);
        break;
      }
      case 13: st = "ObjSet(" + Group(rng) + ", 20, " + Group(rng) + ");"; break;
      // A block the script holds (taken out, or handed back by a redo) is
      // used as a block it made: read, changed, put into the layer or into
      // the free group.
      case 14:
        st = "if (_free(" + b + ")) { _expect(ObjSet(" + b + ", 2, [1, 1, 2, 2]), \"set 2 of a free block\"); r = ObjGet(" +
             b + ", 2); _expect(r[1] == 1, \"get 2 of a free block\"); }";
        break;
      case 15: st = "if (_free(" + b + ")) _expect(ObjSet(L, 21, " + b + "), \"a free block into the layer\");"; break;
      case 16:
        st = "if (_free(" + b + ")) { if (_free(G)) _expect(ObjSet(G, 20, [" + b + "]), \"a free block into a free group\"); }";
        break;
      case 17:
        st = "if (_free(" + b + ")) { ObjSetName(" + b + ", \"n\"); _expect(ObjGetName(" + b +
             ") == \"n\", \"the name of a free block\"); }";
        break;
      default:
        // Every member taken out, undone and redone: the script has them
        // again.
        st = "m = ObjGet(g, 20); if (ObjGet(g, 21)) { ObjSet(p, 26); ObjSet(p, 27); _allfree(m, \"redo of a take-out\"); }";
        break;
    }
    // The statement, said where a fault is found (its quotes as apostrophes).
    std::string said = st;
    for (char& c : said)
      if (c == '"') c = '\'';
      else if (c == '\n') c = ' ';
    s += "try { " + st + " } except (1) { }\n_check(L, G, \"step " + std::to_string(n) + ": " + said +
         "\", [b0, b1, b2, b3, b4, b5, b6, g, G]);\n";
  }
  if (closeInScript) s += "ObjDestroy(d);\n";
  return s;
}

struct GroupOwnership : ::testing::Test {
  static void SetUpTestSuite() {
    x_message_box_set_handler(QuietBox);
    x_log_set_handler(QuietLog);
    kv_register_page_model();
  }
  // Runs the script, then ends as quillet and the desktop do: the open
  // documents close, then the context frees what the script made.
  static void Run(const std::string& text) {
    std::vector<int> before;
    for (const char* type : kGroupMemberTypes) before.push_back(objreg_handle_count(objreg_find_type(type)));
    ScriptContext* ctx = ql_create();
    ASSERT_TRUE(ctx);
    ql_set_output_callback(ctx, KeepOutput);
    ql_register_builtin(ctx, "_check", CheckBuiltin, 4, 1, 0);
    ql_register_builtin(ctx, "_members", MembersBuiltin, 2, 1, 0);
    ql_register_builtin(ctx, "_free", FreeBuiltin, 1, 1, 0);
    ql_register_builtin(ctx, "_expect", ExpectBuiltin, 2, 1, 0);
    ql_register_builtin(ctx, "_allfree", AllFreeBuiltin, 2, 1, 0);
    ql_register_builtin(ctx, "_group", GroupBuiltin, 1, 1, 0);
    ql_register_builtin(ctx, "_ungroup", UngroupBuiltin, 1, 1, 0);
    g_faults.clear();
    g_output.clear();
    ql_set_abortable(ctx, 1);
    if (ql_load_text(ctx, text.c_str())) ql_run(ctx);
    ql_flush_buffer(ctx);
    EXPECT_EQ(ql_error_count(ctx), 0) << g_output;
    kv_close_page_model();
    ql_destroy(ctx);
    // Every block is gone with what kept it: one still registered was kept
    // by two and freed by one.
    for (int k = 0; k < kKinds; ++k)
      if (int left = objreg_handle_count(objreg_find_type(kGroupMemberTypes[k])) - before[size_t(k)])
        g_faults += std::to_string(left) + " of " + kGroupMemberTypes[k] + " left\n";
    EXPECT_EQ(g_faults, "") << text;
  }
};

// The reported case: a member taken out of a group the script made, the
// step undone, the program ended; and the same undone and redone.
TEST_F(GroupOwnership, MemberTakenOutThenUndoneEndsCleanly) {
  const std::string made =
      "d = ObjCreate(\"OBJ_DOCUMENT\"); p = ObjCreate(\"OBJ_PAGE\"); ObjSet(d, 1, p);\n"
      "L = ObjCreate(\"OBJ_LAYER\"); ObjSet(p, 1, L);\n"
      "r1 = ObjCreate(\"OBJ_RECT\"); ObjSet(r1, 2, [1, 1, 3, 3]); ObjSet(L, 21, r1);\n"
      "e1 = ObjCreate(\"OBJ_ELLIPSE\"); ObjSet(e1, 2, [4, 1, 6, 3]); ObjSet(L, 21, e1);\n"
      "g = ObjCreate(\"OBJ_LINK\"); ObjSet(L, 21, g); ObjSet(g, 20, [r1, e1]);\n"
      "ObjGet(g, 22, e1); ObjSet(p, 26);\n"
      "_members(g, [r1, e1]);\n";
  for (const char* tail : {"", "ObjSet(p, 27);\n", "ObjSet(p, 27); ObjSet(p, 26);\n", "ObjDestroy(e1);\n",
                           "ObjSet(p, 27); ObjSet(L, 21, e1);\n"}) {
    SCOPED_TRACE(tail);
    Run(made + tail + "_check(L, 0, \"end\");\n");
  }
}

// A member taken out by get 21 (every member) or get 22 (the ones named),
// also after an undo and a redo of that, is the script's as a block it made:
// its handle reads, changes, goes into the layer or a group of the page, or
// is destroyed; an undo takes it back into the group. For every kind of
// block a group takes.
TEST_F(GroupOwnership, MembersTakenOutAreTheScriptsAsBlocksItMade) {
  const char* const takes[] = {"ObjGet(g, 21);", "ObjGet(g, 22, b);", "ObjGet(g, 21); ObjSet(p, 26); ObjSet(p, 27);",
                               "ObjGet(g, 22, b); ObjSet(p, 26); ObjSet(p, 27);"};
  const char* const uses[] = {
      "_expect(ObjSet(b, 2, [2, 2, 5, 4]), \"set 2\"); r = ObjGet(b, 2); _expect(r[1] == 2, \"get 2\");",
      "_expect(ObjSet(L, 21, b), \"layer set 21\"); _expect(ObjGet(b, 1001) == L, \"get 1001\");",
      "x = ObjCreate(\"OBJ_LINK\"); ObjSet(L, 21, x); _expect(ObjSet(x, 20, [b, o]), \"group set 20\");"
      " _members(x, [b, o]);",
      "ObjSetName(b, \"kept\"); _expect(ObjGetName(b) == \"kept\", \"the name\");",
      "_expect(ObjDestroy(b), \"ObjDestroy\");",
      "ObjSet(p, 26); _members(g, [b, o]); _expect(!_free(b), \"undone, the group has it\");",
  };
  for (const char* type : kGroupMemberTypes)
    for (const char* take : takes)
      for (const char* use : uses) {
        const std::string t = std::string("\"") + type + "\"";
        SCOPED_TRACE(std::string(type) + " " + take + " " + use);
        Run("d = ObjCreate(\"OBJ_DOCUMENT\"); p = ObjCreate(\"OBJ_PAGE\"); ObjSet(d, 1, p);\n"
            "L = ObjCreate(\"OBJ_LAYER\"); ObjSet(p, 1, L);\n"
            "b = ObjCreate(" + t + "); if (!b) b = ObjCreate(" + t + ", \"none.png\");\n"
            "ObjSet(b, 2, [1, 1, 3, 3]); ObjSet(L, 21, b);\n"
            "o = ObjCreate(\"OBJ_RECT\"); ObjSet(o, 2, [4, 1, 6, 3]); ObjSet(L, 21, o);\n"
            "g = ObjCreate(\"OBJ_LINK\"); ObjSet(L, 21, g); ObjSet(g, 20, [b, o]);\n" +
            std::string(take) + "\n_expect(_free(b), \"taken out\");\n" + use + "\n_check(L, 0, \"end\", [b, o, g]);\n");
        if (HasFailure()) return;
      }
}

TEST_F(GroupOwnership, EveryMixOfScriptCallsAndUndoStepsEndsCleanly) {
  for (unsigned seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Run(Script(seed, 40, seed % 3 == 0));
    if (HasFailure()) break;
  }
}

// Members of a document the script opened (blocks it did not make) taken
// out go to the script all the same, and it frees them at its end: none is
// left when the interpreter ends, none is freed twice.
TEST_F(GroupOwnership, MembersOfAnOpenedDocumentTakenOutAreFreedAtTheEnd) {
  const std::string file = ::testing::TempDir() + "group_ownership_opened.zdx";
  const std::string made = "d = ObjCreate(\"OBJ_DOCUMENT\"); p = ObjCreate(\"OBJ_PAGE\"); ObjSet(d, 1, p);\n"
                           "L = ObjCreate(\"OBJ_LAYER\"); ObjSet(p, 1, L);\n"
                           "r = ObjCreate(\"OBJ_RECT\"); ObjSet(r, 2, [1, 1, 3, 3]); ObjSet(L, 21, r);\n"
                           "e = ObjCreate(\"OBJ_ELLIPSE\"); ObjSet(e, 2, [4, 1, 6, 3]); ObjSet(L, 21, e);\n"
                           "g = ObjCreate(\"OBJ_LINK\"); ObjSet(L, 21, g); ObjSet(g, 20, [r, e]);\n"
                           "_expect(ObjSet(d, 18, \"" + file + "\"), \"saved\"); ObjDestroy(d);\n"
                           "d = ObjCreate(\"OBJ_DOCUMENT\", \"" + file + "\", 1);\n"
                           "p = ObjGet(d, 14); la = ObjGet(p, 3); L = la[2]; bl = ObjGet(L, 23);\n"
                           "g = bl[1]; m = ObjGet(g, 20);\n";
  for (const char* tail : {"ObjGet(g, 21); _allfree(m, \"get 21\");", "ObjGet(g, 22, m[1]); _allfree(m[1], \"get 22\");",
                           "ObjGet(g, 21); ObjSet(p, 26); ObjSet(p, 27); _allfree(m, \"redo\");",
                           "ObjGet(g, 21); ObjSet(p, 26); _members(g, m);",
                           "ObjGet(g, 21); ObjGet(g, 21); ObjSet(L, 21, m[1]); ObjDestroy(m[2]);"}) {
    SCOPED_TRACE(tail);
    Run(made + tail + "\n_check(L, 0, \"end\", m);\n");
  }
  std::remove(file.c_str());
}

}  // namespace

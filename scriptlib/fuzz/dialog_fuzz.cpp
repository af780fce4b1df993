// Fuzz target of script dialog descriptions and value texts: every line of
// the input is a description line; the same lines then serve as value
// texts of each control kind, applied and read back in both modes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dlg_layout.h"
#include "dlg_values.h"

using namespace lmlib::dlg;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines = split(in, '\n', false);
  std::vector<const char*> values;
  for (const std::string& l : lines) values.push_back(l.c_str());
  for (bool help : {false, true}) {
    Layout lay = build_layout(lines, values, in.substr(0, 200), help, ButtonTexts{});
    if (lay.records.size() < size_t(lay.first_control())) __builtin_trap();
    for (const ControlRecord& r : lay.records) {
      if (r.callback.size() > kNameMax || r.text.size() > kLineMax) __builtin_trap();
      (void)control_rect(r);
    }
  }
  for (const std::string& t : lines) {
    for (int kind : {kListBox, kMultiList, kDropList, kEditCombo}) {
      ListModel m;
      apply_list(kind, t, m);
      (void)read_list(kind, Mode::Final, m);
      Text s = read_list(kind, Mode::State, m);
      ListModel again;
      again.alt = m.alt;
      if (s) apply_list(kind, *s, again);
    }
    for (int flags = 0; flags < 8; ++flags) {
      ReportModel r;
      r.checks = flags & 1;
      r.multi = flags & 2;
      r.virt = flags & 4;
      apply_report(t, r);
      (void)read_report(Mode::Final, r);
      (void)read_report(Mode::State, r);
    }
    PropModel p;
    apply_props(t, p);
    Text ps = read_props(Mode::State, p);
    if (ps) apply_props(*ps, p);
    (void)read_props(Mode::Final, p);
    TreeValue v = parse_tree_value(t);
    TreePath path{v.labels, std::vector<long long>(v.labels.size(), 7)};
    (void)tree_path_text(path);
    (void)edit_from_control(edit_to_control(t));
    (void)virtual_report_row(t);
  }
  return 0;
}

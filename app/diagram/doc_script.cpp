// The script objects OBJ_DOCUMENT and OBJ_PAGE: creation, children, and
// the get and set methods of documents and pages.
#include "diagram/doc_script.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "diagram/dataset.h"
#include "diagram/diagram_script.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "model/doc_page.h"
#include "model/page_view.h"
#include "kvstore/script_values.h"
#include "diagram/server_item.h"
#include "fc/fc_codepage.h"
#include "gdi/gdi.h"
#include "gdi/gdi_file_error.h"
#include "model/app_services.h"
#include "model/set_marks.h"
#include "xlib/x_ascii.h"
#include "xlib/x_crossing.h"
#include "xlib/x_mem.h"
#include "xlib/x_text.h"
#include "xlib/x_util.h"
#include "xlib/x_reason.h"
#include "zd_doc/zd_doc.h"

namespace {

// What the document prints into a PDF file rather than on a printer.
bool IsPdfName(const std::string& name) {
  return name.size() > 4 && x_ascii_casecmp(name.c_str() + name.size() - 4, ".pdf") == 0;
}

// A page export that fails answers 0 and says once which file and why: the
// system's reason when the device layer met one during this export (its
// last error is cleared before each), else what is left. The file is named
// once: where the device's message begins with it ("PATH: reason", "PATH
// cannot be written: reason"), the reason alone follows it.
int ExportResult(int ok, const std::string& path) {
  if (ok) return ok;
  if (path.empty()) {
    x_log_error(x_said("cannot write: the path is empty"));
    return 0;
  }
  std::string why = GdiLastFileError();
  if (!why.empty()) {
    // "PATH: reason", "PATH cannot be written: reason", or the same frame
    // in the interface's language: the reason alone follows.
    for (const std::string& named : {path, std::filesystem::absolute(path).string()}) {
      if (why.size() <= named.size() || why.compare(0, named.size(), named) != 0) continue;
      if (why[named.size()] != ':' && why[named.size()] != ' ') continue;
      const size_t colon = why.find(": ", named.size());
      if (colon == std::string::npos) continue;
      why.erase(0, colon + 2);
      break;
    }
  } else {
    std::string dir = std::filesystem::path(path).parent_path().string();
    if (dir.empty()) dir = ".";
    why = access(dir.c_str(), W_OK) != 0 ? x_reason(errno) : x_said("the page has nothing to draw, or the file was refused");
  }
  x_log_error(x_said("cannot write %s: %s"), path.c_str(), why.c_str());
  return 0;
}

// Printing to a name not ending in ".pdf" prints on the printer of that
// name; when it fails the document keeps why. A printer that could not be
// opened is told as such, not as a file.
int PrintResult(int ok, const std::string& printer, const CZdxDoc* doc) {
  if (ok || printer.empty()) return ok;
  if (IsPdfName(printer)) return ExportResult(ok, printer);
  std::string missing = x_get_text("korvane", "No printer \"%1\" is available.");
  if (const size_t at = missing.find("%1"); at != std::string::npos) missing.replace(at, 2, printer);
  const std::string& told = doc->LastError();
  if (told.empty() || told == missing) x_log_error(x_said("cannot print to %s: no printer of that name"), printer.c_str());
  else x_log_error("%s", told.c_str());
  return 0;
}

intptr_t AsResult(Datum* d) { return reinterpret_cast<intptr_t>(d); }

intptr_t Fail(ObjStatus* st, uint32_t code) {
  st->error = int32_t(code);
  return 0;
}

bool StringArg(Datum* args, int k, ObjStatus* st, std::string* out) {
  if (!SvIsString(args[k])) return Fail(st, QL_E_ARGTYPE), false;
  if (args[k].u.m.count != 1) return Fail(st, QL_E_ARGFORMAT), false;
  *out = args[k].u.m.str[1] ? args[k].u.m.str[1] : "";
  return true;
}

// File names, printer names and titles are system texts (UTF-8); scripts
// hold Windows-1252.
bool SystemTextArg(Datum* args, int k, ObjStatus* st, std::string* out) {
  if (!StringArg(args, k, st, out)) return false;
  *out = fc::Cp1252ToUtf8(*out);
  return true;
}
// A file name: as SystemTextArg, but a name that lost a character on the way
// into the script is never handed to the file system, where two such names
// would be one file: the call answers 0 and says so.
bool FileNameArg(Datum* args, int k, ObjStatus* st, std::string* out) {
  if (!StringArg(args, k, st, out)) return false;
  const auto path = xtext::name_for("ObjSet", xtext::ScriptText::of_bytes(*out));
  if (!path) return false;
  *out = path->utf8();
  return true;
}
// Where pages are printed: a name ending in ".pdf" is a file and goes
// through the door of file names as FileNameArg's do; any other is a
// printer's name, which names no file.
bool PrinterArg(Datum* args, int k, ObjStatus* st, std::string* out) {
  if (!StringArg(args, k, st, out)) return false;
  if (IsPdfName(*out)) {
    const auto path = xtext::name_for("ObjSet", xtext::ScriptText::of_bytes(*out));
    if (!path) return false;
    *out = path->utf8();
    return true;
  }
  *out = fc::Cp1252ToUtf8(*out);
  return true;
}
Datum* ScriptTextValue(const std::string& s, int32_t* err);

bool NumberArg(Datum* args, int k, ObjStatus* st, double* out) {
  if (!SvIsReal(args[k])) return Fail(st, QL_E_ARGTYPE), false;
  if (SvCount(args[k]) != 1) return Fail(st, QL_E_ARGFORMAT), false;
  *out = SvElem(args[k], 1);
  return true;
}

// A number where an integer belongs (flags, a page number, a position): one
// beyond int32, NaN or infinite is refused as a parameter of the wrong
// format, an error the script can catch.
bool IntArg(Datum* args, int k, ObjStatus* st, int* out) {
  double v = 0;
  if (!NumberArg(args, k, st, &v)) return false;
  int32_t i = 0;
  if (!SvToInt(v, &i)) return Fail(st, QL_E_ARGFORMAT), false;
  *out = i;
  return true;
}

Datum* StringValue(const std::string& s, int32_t* err);
Datum* ScriptTextValue(const std::string& s, int32_t* err) { return StringValue(fc::Utf8ToCp1252(s), err); }

Datum* StringValue(const std::string& s, int32_t* err) {
  Datum* r = CreateString(s.c_str());
  if (!r) *err = int32_t(QL_E_NOMEM);
  return r;
}

Datum* StringColumn(const std::vector<std::string>& items, int32_t* err) {
  if (items.empty()) return StringValue("", err);
  Datum* r = CreateStringMatrix(int32_t(items.size()), 1);
  if (!r) return *err = int32_t(QL_E_NOMEM), nullptr;
  for (size_t k = 0; k < items.size(); ++k) r[1].u.m.str[k + 1] = ql_StrDup(items[k].c_str());
  return r;
}

Datum* RowOf(const std::vector<double>& v, int32_t* err) {
  Datum* r = SvMatrix(1, int(v.size()), err);
  if (r)
    for (size_t k = 0; k < v.size(); ++k) r[1].u.m.re[k + 1] = v[k];
  return r;
}

std::string Lower(const std::string& s) { return x_ascii_lowered(s); }

// The summary keys of get 15 and set 22 (set: the strings only).
uint32_t SummaryStringId(const std::string& key) {
  static const struct {
    const char* key;
    uint32_t id;
  } kKeys[] = {{"appname", PID_APPNAME},   {"title", PID_TITLE},       {"subject", PID_SUBJECT},
               {"author", PID_AUTHOR},     {"keywords", PID_KEYWORDS}, {"comments", PID_COMMENTS},
               {"template", PID_TEMPLATE}};
  const std::string k = Lower(key);
  for (const auto& e : kKeys)
    if (k == e.key) return e.id;
  return 0;
}

// Summary texts and dates are UTF-8 (the summary keeps its texts in the
// form a file's code page is read into); scripts get them in Windows-1252.
std::string SummaryValue(CSummaryInfo& s, const std::string& key) {
  if (uint32_t id = SummaryStringId(key)) return s.GetString(id);
  const std::string k = Lower(key);
  if (k == "edittime") return s.GetEditTimeText();
  if (k == "lastprintdate") return CSummaryInfo::DateText(s.LastPrinted());
  if (k == "createdate") return CSummaryInfo::DateText(s.Created());
  if (k == "lastsavedate") return CSummaryInfo::DateText(s.LastSaved());
  if (k == "revnum") return s.GetRevNum();
  return {};
}

// Named maps of documents and pages (ids 300, 301).
intptr_t MapGet(CMapList& maps, int id, Datum* args, ObjStatus* st) {
  if (id == 300) {
    std::string name;
    if (st->nargs != 1) return Fail(st, QL_E_NARGS);
    if (!StringArg(args, 1, st, &name)) return 0;
    return AsResult(SvNumber(maps.Get(name, nullptr), &st->error));
  }
  if (st->nargs != 0) return Fail(st, QL_E_NARGS);
  std::vector<std::string> names = maps.Names();
  if (names.empty()) names.push_back("");
  Datum* r = CreateStringMatrix(1, int32_t(names.size()));
  if (!r) return Fail(st, QL_E_NOMEM);
  for (size_t k = 0; k < names.size(); ++k) r[1].u.m.str[k + 1] = ql_StrDup(names[k].c_str());
  return AsResult(r);
}

intptr_t MapSet(CMapList& maps, int id, Datum* args, ObjStatus* st) {
  std::string name;
  if (id == 300) {
    if (st->nargs != 2) return Fail(st, QL_E_NARGS);
    if (!SvCheckReal(args[1], 1, &st->error)) return 0;
    if (!StringArg(args, 2, st, &name)) return 0;
    return maps.Attach(name, SvInt(args[1]), nullptr);
  }
  if (st->nargs != 1) return Fail(st, QL_E_NARGS);
  if (!StringArg(args, 1, st, &name)) return 0;
  return maps.Remove(name);
}

// ---------------------------------------------------------------- documents

// Write protection (set 23): flags 0..3, password, hint.
int SetProtection(CZdxDoc* doc, int flags, const std::string& password, const std::string& hint) {
  if (flags < 0 || flags > 3) return 0;
  if (flags == 0 || doc->ProtectionFlags() != 0) {
    if (!doc->PasswordMatches(password)) return 0;
    if (flags == 0) {
      doc->ClearProtection();
    } else {
      doc->SetProtectionFlags(uint32_t(flags), hint);
    }
  } else {
    doc->SetProtectionFlags(uint32_t(flags), hint);
    doc->SetPasswordDigest(password);
  }
  if (flags & 2) doc->SetWriteProtected(false);
  doc->SetModifiedFlag(1);
  return 1;
}

intptr_t DocCreate(Datum* args, ObjStatus* st) {
  std::string path, password;
  int32_t flags = 0;
  if (st->nargs >= 1) {
    if (!SvIsString(args[1]) || args[1].u.m.count != 1) return 0;
    const auto system = xtext::name_for("ObjCreate", xtext::ScriptText::of_bytes(args[1].u.m.str[1]));
    if (!system) return 0;
    path = system->utf8();
  }
  if (st->nargs >= 2 && !IntArg(args, 2, st, &flags)) return 0;
  if (st->nargs >= 3 && !StringArg(args, 3, st, &password)) return 0;
  if (st->nargs > 3) return Fail(st, QL_E_NARGS);
  if (CZdxDoc* open = zdxapp::FindDocument(path, !(flags & 1))) return open->GetHandle();
  if (zdxapp::HasDocumentHost()) {
    CZdxDoc* made = zdxapp::HostOpenDocument(path, !(flags & 1), password);
    return made ? made->GetHandle() : 0;
  }
  auto* doc = new CZdxDoc();
  // Bit 0: no frame shown and the path kept off the recent-file list; bits
  // 2 and 3: the files the document writes have 512- or 4096-byte sectors.
  // Bit 1 asks the framework for a behaviour of its own during the open,
  // which this framework has not.
  doc->m_visible = !(flags & 1);
  if (flags & 4) doc->m_sectorSize = 512;
  if (flags & 8) doc->m_sectorSize = 4096;
  if (path.empty()) {
    doc->OnNewDocument();
    return doc->GetHandle();
  }
  doc->SetOpenPassword(password);
  if (!doc->OnOpenDocument(path)) {
    // Why the file did not open is said once: a box the open showed said
    // it; otherwise it goes with the refusal (a missing name, a folder or
    // FIFO, a file that is no document or whose structure does not read).
    const std::string why = doc->LastErrorShown() ? std::string() : doc->LastError();
    delete doc;
    return why.empty() ? 0 : objreg_refuse(st, 0, why.c_str());
  }
  return doc->GetHandle();
}

intptr_t DocGet(CZdxDoc* doc, int id, Datum* args, ObjStatus* st) {
  int32_t* err = &st->error;
  if (id == 300 || id == 301) return MapGet(doc->GetMapList(), id, args, st);
  if (id == 15) {
    std::string key;
    if (st->nargs != 1) return Fail(st, QL_E_NARGS);
    if (!StringArg(args, 1, st, &key)) return 0;
    return AsResult(StringValue(fc::Utf8ToCp1252(SummaryValue(doc->Summary(), key)), err));
  }
  switch (id) {
    case 9: case 10: case 11: case 12: case 13: case 14: case 16: case 23: case 24: case 25: break;
    default: return 0;
  }
  if (st->nargs != 0) return Fail(st, QL_E_NARGS);
  switch (id) {
    case 9: return AsResult(ScriptTextValue(doc->GetPathName(), err));
    case 10: return AsResult(SvNumber(doc->IsModified() ? 1 : 0, err));
    case 11: return AsResult(ScriptTextValue(doc->GetTitle(), err));
    case 12: {
      std::vector<std::string> names;
      for (int i = 0; i < doc->GetPageCount(); ++i) names.push_back(doc->Entry(i).name);
      return AsResult(StringColumn(names, err));
    }
    case 13: return AsResult(SvNumber(doc->GetPageCount(), err));
    case 14: return AsResult(SvNumber(doc->GetCurrentPage() ? doc->GetCurrentPage()->GetHandle() : 0, err));
    // Whether the clipboard holds page objects to paste: needs a page shown;
    // objects of other programs cannot be pasted here.
    case 16: return AsResult(SvNumber(doc->GetCurrentPage() && zdxapp::ClipboardHasPageObjects() ? 1 : 0, err));
    case 23: return AsResult(SvNumber(doc->ProtectionFlags(), err));
    case 24: return AsResult(StringValue(doc->PasswordHint(), err));
    case 25: return AsResult(SvNumber(doc->IsWriteProtected() ? 1 : 0, err));
    default: return 0;
  }
}

intptr_t DocSet(CZdxDoc* doc, int id, Datum* args, ObjStatus* st) {
  const int n = st->nargs;
  double v = 0;
  std::string s1, s2;
  switch (id) {
    case 1: {
      if (n != 1) return Fail(st, QL_E_NARGS);
      if (!SvIsReal(args[1])) return Fail(st, QL_E_ARGTYPE);
      int added = 0;
      for (int k = 1; k <= SvCount(args[1]); ++k) {
        auto* page = static_cast<CDocPage*>(objreg_lookup_typed(SvHandle(args[1], k), "OBJ_PAGE"));
        if (!page || doc->AddPageObject(page, true) < 0) break;
        ++added;
      }
      return added;
    }
    case 2: {
      if (n != 2) return Fail(st, QL_E_NARGS);
      int index = 0;
      if (!IntArg(args, 1, st, &index) || !SvIsReal(args[2])) return 0;
      auto* other = static_cast<CZdxDoc*>(objreg_lookup_typed(SvHandle(args[2], 1), "OBJ_DOCUMENT"));
      if (!doc->GetCurrentPage() || !other) return 0;
      // The points of the page's datasets need the target's storage, also
      // when it has no file yet.
      if (!EnsureDocumentStorage(other) || !doc->CopyPageToDocument(index - 1, other)) return 0;
      return other->GetCurrentPage() ? other->GetCurrentPage()->GetHandle() : 0;
    }
    case 3: {
      if (n != 1) return Fail(st, QL_E_NARGS);
      int index = 0;
      if (!IntArg(args, 1, st, &index)) return 0;
      if (!doc->ShowPage(index - 1)) return 0;
      return doc->GetCurrentPage()->GetHandle();
    }
    case 10:
      if (n != 1) return Fail(st, QL_E_NARGS);
      if (!NumberArg(args, 1, st, &v)) return 0;
      doc->SetModifiedFlag(v != 0);
      return 1;
    case 16:
      if (n > 1) return Fail(st, QL_E_NARGS);
      if (n == 1 && !NumberArg(args, 1, st, &v)) return 0;
      if (!doc->IsModified()) return 1;
      // Asking first: Yes saves, No keeps the changes unsaved (1), Cancel 0.
      if (v != 0) return doc->SaveModified() ? 1 : 0;
      // A document without a file asks for a name.
      return doc->DoSave(doc->GetPathName(), true) ? 1 : 0;
    case 17:
      if (n != 1) return Fail(st, QL_E_NARGS);
      if (!NumberArg(args, 1, st, &v)) return 0;
      if (!doc->GetCurrentPage()) return 0;
      // The frame follows the flag; a shown document's path enters the
      // recent-file list.
      doc->m_visible = v != 0;
      if (doc->m_visible && !doc->GetPathName().empty()) doc->SetPathName(doc->GetPathName(), true);
      doc->GetCurrentPage()->SetModifiedFlag(1);
      return 1;
    case 18: {
      if (n < 1 || n > 2) return Fail(st, QL_E_NARGS);
      if (!FileNameArg(args, 1, st, &s1)) return 0;
      if (n == 2 && !NumberArg(args, 2, st, &v)) return 0;
      if (!doc->GetCurrentPage()) return 0;
      // An empty path saves into the document's own file; never a prompt.
      if (s1.empty()) s1 = doc->GetPathName();
      if (s1.empty()) return 0;
      return doc->DoSave(s1, true, n == 2 ? (v != 0 ? 1 : 0) : -1) ? 1 : 0;
    }
    case 19:
      if (n != 1) return Fail(st, QL_E_NARGS);
      if (!FileNameArg(args, 1, st, &s1)) return 0;
      if (!doc->GetCurrentPage()) return 0;
      return doc->MoveToTemporaryFile(s1) ? 1 : 0;
    case 20:
      if (n != 1) return Fail(st, QL_E_NARGS);
      if (!SystemTextArg(args, 1, st, &s1)) return 0;
      doc->SetTitle(s1);
      doc->SetModifiedFlag(1);
      return 1;
    case 21: {
      if (n != 0 && n != 2 && n != 3) return Fail(st, QL_E_NARGS);
      int first = 0, last = 0;
      std::string printer;
      if (n >= 2 && (!IntArg(args, 1, st, &first) || !IntArg(args, 2, st, &last))) return 0;
      if (n == 3 && !PrinterArg(args, 3, st, &printer)) return 0;
      if (n == 0) {
        int i = doc->GetPageIndex(doc->GetCurrentPage());
        return i < 0 ? 0 : doc->PrintPages(printer, i, i);
      }
      int f = std::max(1, first), l = std::max(f, last);
      // A range that starts beyond the last page prints nothing: the range
      // is named, not a page with nothing to draw.
      if (const int count = doc->GetPageCount(); f > count) {
        char why[200];
        if (first == last)
          std::snprintf(why, sizeof why,
                        count == 1 ? x_said("page %d asked for, and the document has %d page")
                                   : x_said("page %d asked for, and the document has %d pages"),
                        first, count);
        else
          std::snprintf(why, sizeof why,
                        count == 1 ? x_said("pages %d to %d asked for, and the document has %d page")
                                   : x_said("pages %d to %d asked for, and the document has %d pages"),
                        first, last, count);
        if (printer.empty()) x_log_error(x_said("cannot print: %s"), why);
        else x_log_error(x_said("cannot write %s: %s"), printer.c_str(), why);
        return 0;
      }
      GdiClearFileError();
      int ok = doc->PrintPages(printer, f - 1, l - 1);
      return PrintResult(ok, printer, doc);  // a printer or file named: say why it failed
    }
    case 22: {
      if (n != 2) return Fail(st, QL_E_NARGS);
      if (!StringArg(args, 1, st, &s1) || !StringArg(args, 2, st, &s2)) return 0;
      if (!doc->GetCurrentPage()) return 0;
      uint32_t pid = SummaryStringId(s1);
      if (!pid) return 0;
      doc->Summary().SetString(pid, fc::Cp1252ToUtf8(s2));
      doc->SetModifiedFlag(1);
      return 1;
    }
    case 23: {
      if (n != 3) return Fail(st, QL_E_NARGS);
      int flags = 0;
      if (!IntArg(args, 1, st, &flags) || !StringArg(args, 2, st, &s1) || !StringArg(args, 3, st, &s2)) return 0;
      return SetProtection(doc, flags, s1, s2);
    }
    case 24:
      if (n != 1) return Fail(st, QL_E_NARGS);
      if (!NumberArg(args, 1, st, &v)) return 0;
      doc->SetWriteProtected(v == 1);
      return 1;
    // A map attached or removed is the document's content: a change.
    case 300:
    case 301: {
      const intptr_t r = MapSet(doc->GetMapList(), id, args, st);
      if (r && !st->error) doc->SetModifiedFlag(1);
      return r;
    }
    default: return 0;
  }
}

// ---------------------------------------------------------------- pages

intptr_t PageGet(CDocPage* page, int id, Datum* args, ObjStatus* st) {
  int32_t* err = &st->error;
  if (id == 300 || id == 301) return MapGet(page->GetMapList(), id, args, st);
  CLayerList* list = page->GetLayerList();
  switch (id) {
    case 1: case 2: case 3: case 4: case 11: case 12: case 13: case 1001: case 14: case 15: case 16:
    case 22: case 23: break;
    default: return 0;
  }
  if (st->nargs != 0) return Fail(st, QL_E_NARGS);
  const PAGESETUP& s = page->Setup();
  switch (id) {
    case 1: return AsResult(RowOf({s.printableWidth / 100.0, s.printableHeight / 100.0}, err));
    case 2: return AsResult(SvNumber(list && list->GetCurrent() ? list->GetCurrent()->GetHandle() : 0, err));
    case 3:
    case 4: {
      std::vector<double> handles;
      if (list)
        for (CLayer* l : list->Layers())
          if (id == 3 || l == list->GetCurrent()) handles.push_back(l->GetHandle());
      return handles.empty() ? 0 : AsResult(RowOf(handles, err));
    }
    case 11: {
      CZdxDoc* doc = page->GetDocument();
      if (!doc) return AsResult(SvNumber(0, err));
      return AsResult(StringValue(doc->GetPageName(page), err));
    }
    case 12: {
      GdiRectL r = page->GetLayersBoundingRect();
      return AsResult(RowOf({r.left / 100.0, r.top / 100.0, r.right / 100.0, r.bottom / 100.0}, err));
    }
    case 13:
    case 1001: return AsResult(SvNumber(page->GetDocument() ? page->GetDocument()->GetHandle() : 0, err));
    case 14: return AsResult(SvNumber(page->GetUndoStack().CanUndo(), err));
    case 15: return AsResult(SvNumber(page->GetUndoStack().CanRedo(), err));
    case 16: return AsResult(SvNumber(page->GetUndoStack().GetCapacity(), err));
    case 22: return AsResult(SvNumber(s.orientation, err));
    case 23: return AsResult(StringValue(page->m_linkedPageName, err));
    default: return 0;
  }
}

int SetOrientation(CDocPage* page, int orientation) {
  if (orientation != 1 && orientation != 2) return 0;
  PAGESETUP& s = page->Setup();
  if (orientation == s.orientation) return 1;
  std::swap(s.paperWidth, s.paperHeight);
  std::swap(s.printableWidth, s.printableHeight);
  int32_t* m = s.margin;
  const int32_t l = m[0], t = m[1], r = m[2], b = m[3];
  m[0] = -b, m[1] = -r, m[2] = -t, m[3] = -l;
  s.orientation = orientation;
  zdxapp::SetPageDefaults(s);
  page->Layout();
  page->SetModifiedFlag(1);
  return 1;
}

intptr_t PageSet(CDocPage* page, int id, Datum* args, ObjStatus* st) {
  const int n = st->nargs;
  double v = 0;
  std::string s1;
  CUndoStack& undo = page->GetUndoStack();
  CZdxDoc* doc = page->GetDocument();
  switch (id) {
    case 1: {
      if (n != 1) return Fail(st, QL_E_NARGS);
      if (!SvIsReal(args[1])) return Fail(st, QL_E_ARGTYPE);
      CLayerList* list = page->GetLayerList();
      if (!list) return 0;
      int added = 0;
      // Layers placed before one is refused stay on the page: a change.
      auto refuse = [&] {
        if (added) SetChangedBeforeRefusal();
        return intptr_t(0);
      };
      for (int k = 1; k <= SvCount(args[1]); ++k) {
        auto* layer = static_cast<CLayer*>(objreg_lookup_typed(SvHandle(args[1], k), "OBJ_LAYER"));
        if (!layer) return refuse();
        if (layer->GetPage()) continue;  // placed already
        // Datasets added before keep their points in the document's streams;
        // a layer whose points cannot be written there is not placed.
        EnsureDocumentStorage(doc);
        if (doc && !layer->DataSets().MoveDataToStorage(doc)) {
          x_log_error(x_said("Data: the points of a dataset cannot be written to the document's storage"));
          return refuse();
        }
        list->AddLayer(layer);
        LayoutLayer(layer);
        ++added;
      }
      page->SetModifiedFlag(1);
      return added;
    }
    case 2: {
      if (!doc) return 0;
      if (n > 1) return Fail(st, QL_E_NARGS);
      if (n == 1 && !SvIsReal(args[1])) return Fail(st, QL_E_ARGTYPE);
      if (n == 1 && SvCount(args[1]) != 4) return Fail(st, QL_E_ARGFORMAT);
      CZdxView* view = page->m_view;
      if (n == 0) return view ? view->RedrawPage(nullptr) : 1;
      if (!view) return 0;
      const double x = SvElem(args[1], 1) * 100, y = SvElem(args[1], 2) * 100;
      const double w = SvElem(args[1], 3) * 100, h = SvElem(args[1], 4) * 100;
      auto clampL = [](double d) { return int32_t(std::clamp(std::isfinite(d) ? d : 0.0, -1.0e9, 1.0e9)); };
      const GdiRectL r{clampL(x), clampL(y), clampL(x + w), clampL(y + h)};
      return view->RedrawPage(&r);
    }
    case 20:
      if (n != 1) return Fail(st, QL_E_NARGS);
      if (!StringArg(args, 1, st, &s1)) return 0;
      if (!doc) return 0;
      // The name it has already: nothing changes, and nothing is refused.
      if (doc->GetPageName(page) == s1) return 1;
      // A name the page cannot take (its characters, its length, another
      // page's name) fails the rename, which answers 0 as ever; the script
      // goes on and hears why beside the answer.
      if (const std::string why = doc->PageNameProblem(s1); !why.empty()) return objreg_refuse(st, 0, why.c_str());
      return doc->RenamePage(page, s1) ? 1 : 0;
    case 21: {
      if (n > 1) return Fail(st, QL_E_NARGS);
      if (n == 1 && !PrinterArg(args, 1, st, &s1)) return 0;
      int i = doc ? doc->GetPageIndex(page) : -1;
      if (i < 0) return 0;
      GdiClearFileError();
      const int ok = doc->PrintPages(s1, i, i);
      return PrintResult(ok, s1, doc);  // a printer or file named: say why it failed
    }
    case 22: {
      if (n != 1) return Fail(st, QL_E_NARGS);
      int orientation = 0;
      if (!IntArg(args, 1, st, &orientation)) return 0;
      return SetOrientation(page, orientation);
    }
    case 23:
      if (page->m_view) page->m_view->RestoreCursor();
      return 1;
    case 24: {
      if (n > 1) return Fail(st, QL_E_NARGS);
      if (n == 1 && !StringArg(args, 1, st, &s1)) return 0;
      return undo.AppendStart(s1.c_str());
    }
    case 25: return undo.AppendEnd();
    // Only a step undone or redone changes the page; with none there is
    // nothing to mark.
    case 26:
    case 27: {
      const int done = id == 26 ? undo.Undo() : undo.Redo();
      if (done) page->SetModifiedFlag(1);
      return done;
    }
    case 28: return undo.Clear();
    case 29: {
      if (n != 1) return Fail(st, QL_E_NARGS);
      int capacity = 0;
      if (!IntArg(args, 1, st, &capacity)) return 0;
      return undo.SetCapacity(capacity);
    }
    // Paste into the page and zoom act through the page view; a document
    // run from a script without a display has none, so both give 0.
    case 33: {
      if (n != 0) return Fail(st, QL_E_NARGS);
      CLayerList* list = page->GetLayerList();
      if (!page->m_view || !list) return 0;
      if (!list->GetCurrent() && !list->Layers().empty()) list->Select(list->Layers().back(), nullptr);
      page->m_view->PasteIntoPage();
      page->SetModifiedFlag(1);
      return 1;
    }
    case 36:
      if (n != 1) return Fail(st, QL_E_NARGS);
      if (!NumberArg(args, 1, st, &v)) return 0;
      return page->m_view ? page->m_view->SetZoomPercent(v) : 0;
    case 34: {
      if (n != 1) return Fail(st, QL_E_NARGS);
      int position = 0;
      if (!IntArg(args, 1, st, &position)) return 0;
      if (!doc) return 0;
      // The position is a 0-based index, as it always was. A page that
      // stays where it was changes nothing.
      const int from = doc->GetPageIndex(page);
      doc->MovePage(from, position);
      if (doc->GetPageIndex(page) == from) SetStoredNothing();
      else page->SetModifiedFlag(1);
      return 1;
    }
    case 31: {
      if (n < 1 || n > 4) return Fail(st, QL_E_NARGS);
      if (!FileNameArg(args, 1, st, &s1)) return 0;
      double scale = 1, enhanced = 0, viewport = 0;
      if (n >= 2 && !NumberArg(args, 2, st, &scale)) return 0;
      if (n >= 3 && !NumberArg(args, 3, st, &enhanced)) return 0;
      if (n >= 4 && !NumberArg(args, 4, st, &viewport)) return 0;
      if (!(scale >= 0.1)) scale = 0.1;
      if (scale > 3) scale = 3;
      GdiClearFileError();
      return ExportResult(page->ExportMetafile(s1, scale, enhanced != 0, viewport != 0), s1);
    }
    case 35: {
      if (n != 1 && n != 3) return Fail(st, QL_E_NARGS);
      if (!FileNameArg(args, 1, st, &s1)) return 0;
      int format = 0, parameter = 1;
      if (n == 3 && (!IntArg(args, 2, st, &format) || !IntArg(args, 3, st, &parameter))) return 0;
      GdiClearFileError();
      return ExportResult(page->ExportBitmap(s1, format, parameter), s1);
    }
    case 32:
      if (n != 0) return Fail(st, QL_E_NARGS);
      return CopyPageAsEmbeddedItem(doc);
    case 37:
      if (n != 1) return Fail(st, QL_E_NARGS);
      if (!StringArg(args, 1, st, &page->m_linkedPageName)) return 0;
      // The linked page is drawn with this one and kept in its stream.
      page->SetModifiedFlag(1);
      return 1;
    case 38: {
      if (n != 2) return Fail(st, QL_E_NARGS);
      double position = 0;
      if (!SvIsReal(args[1]) || !NumberArg(args, 2, st, &position)) return 0;
      auto* layer = static_cast<CLayer*>(objreg_lookup_typed(SvHandle(args[1], 1), "OBJ_LAYER"));
      CLayerList* list = page->GetLayerList();
      if (!layer || !list || !std::isfinite(position)) return 0;
      const double p = std::clamp(position, -1.0e9, 1.0e9);
      if (!list->MoveLayerTo(layer, int(p))) return 0;
      list->UpdateLayerCombo();
      page->SetModifiedFlag(1);
      return 1;
    }
    // As the document's: a map attached or removed changes the page.
    case 300:
    case 301: {
      const intptr_t r = MapSet(page->GetMapList(), id, args, st);
      if (r && !st->error) page->SetModifiedFlag(1);
      return r;
    }
    default: return 0;  // an id the page does not set
  }
}

// A page's name is its tab's, kept in the document's table of pages:
// ObjSetName renames it as set 20 does (the same rules, the document
// marked), so that the script's name, get 11 and the saved file agree. A
// page in no document has no name to keep, as set 20 finds.
intptr_t PageNameChanged(CDocPage* page, Datum* args, ObjStatus* st) {
  std::string name;
  if (st->nargs != 1) return Fail(st, QL_E_NARGS);
  if (!StringArg(args, 1, st, &name)) return 0;
  CZdxDoc* doc = page->GetDocument();
  if (!doc) return objreg_refuse(st, 0, x_said("a page takes a name in a document"));
  if (doc->GetPageName(page) == name) return 1;
  if (const std::string why = doc->PageNameProblem(name); !why.empty()) return objreg_refuse(st, 0, why.c_str());
  return doc->RenamePage(page, name) ? 1 : objreg_refuse(st, 0, x_said("a page takes a name in a document"));
}

// A document is named by its file (or, without one, by its title): a
// script name beside those would say what no save keeps.
intptr_t DocumentNameChanged(CZdxDoc* doc, Datum* args, ObjStatus* st) {
  std::string name;
  if (st->nargs != 1) return Fail(st, QL_E_NARGS);
  if (!StringArg(args, 1, st, &name)) return 0;
  const std::string own = doc->GetPathName().empty() ? doc->GetTitle() : doc->GetPathName();
  if (name == own) return 1;
  return objreg_refuse(st, 0, x_said("a document is named by its file; set 18 saves it under another name"));
}

}  // namespace

intptr_t ObjDocumentCallback(void* object, int message, int method, Datum* args, ObjStatus* st) {
  auto* doc = static_cast<CZdxDoc*>(object);
  switch (message) {
    case OBJ_MSG_CREATE: return DocCreate(args, st);
    case OBJ_MSG_DESTROY:
      if (zdxapp::HostCloseDocument(doc)) return 1;  // with its window
      doc->OnCloseDocument();
      delete doc;
      return 1;
    case OBJ_MSG_FIRST_CHILD:
    case OBJ_MSG_NEXT_CHILD: {
      // args[1] may name the wanted type; pages only.
      if (st->nargs >= 1 && SvIsString(args[1]) && args[1].u.m.count == 1 && args[1].u.m.str[1] &&
          std::strcmp(args[1].u.m.str[1], "OBJ_PAGE") != 0 && *args[1].u.m.str[1])
        return 0;
      // Every page of the table, as get 13 counts them: one not loaded yet
      // is loaded now; one that cannot be read is passed over (its reason
      // goes to the event log).
      if (message == OBJ_MSG_FIRST_CHILD) doc->m_childCursor = 0;
      while (doc->m_childCursor < doc->GetPageCount()) {
        CDocPage* p = doc->LoadPage(doc->m_childCursor++);
        if (p) return p->GetHandle();
      }
      return 0;
    }
    case OBJ_MSG_GET: return DocGet(doc, method, args, st);
    case OBJ_MSG_SET: {
      // The document's sets mark it where they change it (others show,
      // print or save it); one refused leaves the marks as they were.
      CSetMarks marks(doc);
      return marks.Done(DocSet(doc, method, args, st), st, false);
    }
    case OBJ_MSG_NAME_CHANGED: return DocumentNameChanged(doc, args, st);
    default: return 0;
  }
}

intptr_t ObjPageCallback(void* object, int message, int method, Datum* args, ObjStatus* st) {
  auto* page = static_cast<CDocPage*>(object);
  switch (message) {
    case OBJ_MSG_CREATE: {
      if (st->nargs != 0) return 0;
      auto* p = new CDocPage();
      p->InitNewPage();
      return p->GetHandle();
    }
    case OBJ_MSG_DESTROY:
      if (CZdxDoc* doc = page->GetDocument()) return doc->DeletePage(page) ? 1 : 0;
      delete page;
      return 1;
    case OBJ_MSG_FIRST_CHILD:
    case OBJ_MSG_NEXT_CHILD: {
      CLayerList* list = page->GetLayerList();
      if (!list) return 0;
      if (message == OBJ_MSG_FIRST_CHILD) page->m_childCursor = 0;
      while (page->m_childCursor < int(list->Layers().size())) {
        CLayer* l = list->Layers()[size_t(page->m_childCursor++)];
        if (st->nargs >= 1 && SvIsString(args[1]) && args[1].u.m.count == 1 && args[1].u.m.str[1] &&
            *args[1].u.m.str[1] && !objreg_lookup_typed(l->GetHandle(), args[1].u.m.str[1]))
          continue;
        return l->GetHandle();
      }
      return 0;
    }
    case OBJ_MSG_GET: return PageGet(page, method, args, st);
    case OBJ_MSG_SET: {
      // As the document's: marked where a set changes the page.
      CSetMarks marks(page);
      return marks.Done(PageSet(page, method, args, st), st, false);
    }
    case OBJ_MSG_NAME_CHANGED: return PageNameChanged(page, args, st);
    default: return 0;
  }
}

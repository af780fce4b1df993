// lm_xml: a streaming XML parser for scripts. OBJ_XML is one Expat parser
// whose events call script functions chosen by name; OBJ_XML_CONTENT_MODEL
// is a read-only view of an element declaration's content model. Four
// script functions give Expat's version and error texts and convert texts
// between Windows-1252 and UTF-8.
//
// Only the interpreter's exported interface (lm_sl), the object registry
// (lm_obj) and the base runtime (lm_xlib, which links Expat) are used.
#include <dlfcn.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "lm_sl/ql_extension.h"
#include "lm_sl/ql_object.h"
#include "obj/objreg.h"
#include "xlib/x_mem.h"
#include "xlib/x_utf8.h"
#include "xlib/x_xml.h"

#define LMXML_FN(name) extern "C" __attribute__((visibility("default"))) Datum* name(Datum* args, CallInfo* ci)

namespace {


const char kXmlType[] = "OBJ_XML";
const char kModelType[] = "OBJ_XML_CONTENT_MODEL";

// Events in the order of the parser record's handler names.
enum Event {
  EV_START, EV_END, EV_CHARDATA, EV_PI, EV_COMMENT, EV_CDATA_START, EV_CDATA_END, EV_DEFAULT,
  EV_DOCTYPE_START, EV_DOCTYPE_END, EV_UNPARSED, EV_NOTATION, EV_NS_START, EV_NS_END,
  EV_NOT_STANDALONE, EV_EXTERNAL_REF, EV_ELEMENT_DECL, EV_XML_DECL, EV_COUNT
};

struct ContentModel;

// The user data of an OBJ_XML parser.
struct XmlRecord {
  XML_Parser parser = nullptr;
  Datum* user = nullptr;        // 1-based copy of the script's value, or null
  int user_root = 0;            // collector root of a collected user value
  int handle = 0;
  int32_t error = 0;            // code of the last event function that failed
  std::string names[EV_COUNT];  // empty: no handler
  bool default_expand = false;  // the default slot was set by SetDefaultHandlerExpand
  int in_event = 0;             // >0 while one of its event functions runs
  bool suspended = false;       // an event function failed during this parse
  std::vector<ContentModel*> models;  // content models not yet destroyed
};

struct ContentModel {
  XmlRecord* owner = nullptr;
  XML_Content* root = nullptr;
  XML_Content* saved = nullptr;
  XML_Content* current = nullptr;
  int handle = 0;
};

int g_xml_type = 0;
int g_model_type = 0;

// ---- values

int to_int(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return int(v);
}

bool is_number(const Datum& d) {
  return d.type == DT_REAL_SCALAR || (d.type == DT_REAL_MATRIX && d.u.m.count == 1);
}
double number_of(const Datum& d) { return d.type == DT_REAL_SCALAR ? d.u.num : d.u.m.re[1]; }

// 0 when args[k] is a text (a string matrix of one element), else the error.
int32_t check_text(const Datum& d) {
  if (d.type != DT_STRING_MATRIX) return QL_E_ARGTYPE;
  return d.u.m.count == 1 ? 0 : int32_t(QL_E_ARGFORMAT);
}
int32_t check_number(const Datum& d) {
  if (d.type == DT_REAL_SCALAR) return 0;
  if (d.type != DT_REAL_MATRIX) return QL_E_ARGTYPE;
  return d.u.m.count == 1 ? 0 : int32_t(QL_E_ARGFORMAT);
}

Datum* new_record() { return static_cast<Datum*>(x_malloc_0(2 * sizeof(Datum))); }

Datum* new_number(double v) {
  Datum* r = new_record();
  if (r && !ql_Number(&r[1], v)) {
    x_free(r);
    return nullptr;
  }
  return r;
}

Datum* new_text(const char* text) {
  Datum* r = new_record();
  if (r && !ql_String(&r[1], text)) {
    x_free(r);
    return nullptr;
  }
  return r;
}

// A 1 x 1 string value holding the n bytes at text, or an element without
// text for null.
// Expat's pieces are not terminated: the bytes are copied by count.
bool set_text(Datum* d, const char* text, int n) {
  d->type = DT_STRING_MATRIX;
  if (!vn_AllocStringMatrix(&d->u.m, 1, 1)) return false;
  if (!text) return true;
  auto* s = static_cast<char*>(x_malloc(size_t(n) + 1));
  if (!s) return false;
  std::memcpy(s, text, size_t(n));
  s[n] = 0;
  d->u.m.str[1] = s;
  return true;
}
bool set_text(Datum* d, const char* text) { return set_text(d, text, text ? int(std::strlen(text)) : 0); }

void free_value(Datum*& v, int& root) {
  if (root) ql_gc_remove_ptr(root);
  root = 0;
  if (v) {
    vn_FreeMatrix(&v[1]);
    x_free(v);
  }
  v = nullptr;
}

// ---- calling the script

// One argument of an event function.
struct Arg {
  enum Kind { NUMBER, TEXT, ATTRS, MODEL } kind;
  double number = 0;
  const char* text = nullptr;
  int length = -1;  // -1: up to the terminator
  const char** attrs = nullptr;
};

XmlRecord* record_of(void* parser) {
  return parser ? static_cast<XmlRecord*>(XML_GetUserData(static_cast<XML_Parser>(parser))) : nullptr;
}

bool fill_attributes(Datum* d, const char** attrs) {
  int n = 0;
  while (attrs && attrs[2 * n]) ++n;
  d->type = DT_STRING_MATRIX;
  if (!vn_AllocStringMatrix(&d->u.m, n ? n : 1, 2)) return false;
  for (int i = 0; i < n; ++i) {
    d->u.m.str[1 + i] = ql_StrDup(attrs[2 * i]);
    d->u.m.str[1 + n + i] = ql_StrDup(attrs[2 * i + 1]);
    if (!d->u.m.str[1 + i] || !d->u.m.str[1 + n + i]) return false;
  }
  return true;
}

// Calls the event function of `ev` with the record's handle and `args`.
// Returns true when it ran; *result gets its value truncated when it is a
// number (for the external-entity event). A failed call stores its code
// and suspends the parser, so that the running Parse returns 2.
bool call_event(XmlRecord* rec, Event ev, std::initializer_list<Arg> args, int* result = nullptr) {
  if (!rec || rec->suspended || rec->names[ev].empty()) return false;
  CallInfo ci{};
  Datum* a = nullptr;
  int n = int(args.size()) + 1;
  bool ok = ql_CreateArgs(&a, n, 0, 1, &ci) != 0;
  if (ok) ok = ql_Number(&a[1], rec->handle) != 0;
  int k = 2;
  for (const Arg& x : args) {
    if (!ok) break;
    switch (x.kind) {
      case Arg::NUMBER: ok = ql_Number(&a[k], x.number) != 0; break;
      case Arg::TEXT: ok = x.length < 0 ? set_text(&a[k], x.text) : set_text(&a[k], x.text, x.length); break;
      case Arg::ATTRS: ok = fill_attributes(&a[k], x.attrs); break;
      case Arg::MODEL: ok = ql_Number(&a[k], x.number) != 0; break;
    }
    ++k;
  }
  Datum* res = nullptr;
  // The name is copied: the function may replace its own handler.
  std::string name = rec->names[ev];
  int32_t error = QL_E_NOMEM;
  if (ok) {
    ++rec->in_event;
    ok = ql_CallQuillet(name.c_str(), a, &res, &ci) != 0;
    --rec->in_event;
    error = ci.error ? ci.error : int32_t(QL_E_ERROR);
  }
  if (ok && result) *result = res && is_number(res[1]) ? to_int(number_of(res[1])) : 0;
  if (a || res) ql_FreeArgs(a, res, &ci);
  if (!ok) {
    rec->error = error;
    rec->suspended = true;
    XML_StopParser(rec->parser, XML_TRUE);
    if (result) *result = 0;
  }
  return ok;
}

// ---- content models

intptr_t destroy_model(ContentModel* m) {
  if (m->owner) {
    auto& list = m->owner->models;
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i] == m) {
        list.erase(list.begin() + long(i));
        break;
      }
    XML_FreeContentModel(m->owner->parser, m->root);
  }
  objreg_destroy_handle(m->handle);
  delete m;
  return 1;
}

// ---- the trampolines (the parser is the handler argument)

void XMLCALL on_start(void* p, const XML_Char* name, const XML_Char** attrs) {
  Arg at{Arg::ATTRS};
  at.attrs = attrs;
  call_event(record_of(p), EV_START, {Arg{Arg::TEXT, 0, name}, at});
}
void XMLCALL on_end(void* p, const XML_Char* name) { call_event(record_of(p), EV_END, {Arg{Arg::TEXT, 0, name}}); }
void XMLCALL on_chardata(void* p, const XML_Char* s, int len) {
  call_event(record_of(p), EV_CHARDATA, {Arg{Arg::TEXT, 0, s, len}});
}
void XMLCALL on_pi(void* p, const XML_Char* target, const XML_Char* data) {
  call_event(record_of(p), EV_PI, {Arg{Arg::TEXT, 0, target}, Arg{Arg::TEXT, 0, data}});
}
void XMLCALL on_comment(void* p, const XML_Char* data) {
  call_event(record_of(p), EV_COMMENT, {Arg{Arg::TEXT, 0, data}});
}
void XMLCALL on_cdata_start(void* p) { call_event(record_of(p), EV_CDATA_START, {}); }
void XMLCALL on_cdata_end(void* p) { call_event(record_of(p), EV_CDATA_END, {}); }
void XMLCALL on_default(void* p, const XML_Char* s, int len) {
  call_event(record_of(p), EV_DEFAULT, {Arg{Arg::TEXT, 0, s, len}});
}
void XMLCALL on_doctype_start(void* p, const XML_Char*, const XML_Char* sysid, const XML_Char* pubid,
                              int has_internal_subset) {
  call_event(record_of(p), EV_DOCTYPE_START,
             {Arg{Arg::TEXT, 0, sysid}, Arg{Arg::TEXT, 0, pubid}, Arg{Arg::NUMBER, double(has_internal_subset)}});
}
void XMLCALL on_doctype_end(void* p) { call_event(record_of(p), EV_DOCTYPE_END, {}); }
void XMLCALL on_unparsed(void* p, const XML_Char* entity, const XML_Char* base, const XML_Char* sysid,
                         const XML_Char* pubid, const XML_Char* notation) {
  call_event(record_of(p), EV_UNPARSED,
             {Arg{Arg::TEXT, 0, entity}, Arg{Arg::TEXT, 0, base}, Arg{Arg::TEXT, 0, sysid},
              Arg{Arg::TEXT, 0, pubid}, Arg{Arg::TEXT, 0, notation}});
}
void XMLCALL on_notation(void* p, const XML_Char* notation, const XML_Char* base, const XML_Char* sysid,
                         const XML_Char* pubid) {
  call_event(record_of(p), EV_NOTATION,
             {Arg{Arg::TEXT, 0, notation}, Arg{Arg::TEXT, 0, base}, Arg{Arg::TEXT, 0, sysid},
              Arg{Arg::TEXT, 0, pubid}});
}
void XMLCALL on_ns_start(void* p, const XML_Char* prefix, const XML_Char* uri) {
  call_event(record_of(p), EV_NS_START, {Arg{Arg::TEXT, 0, prefix}, Arg{Arg::TEXT, 0, uri}});
}
void XMLCALL on_ns_end(void* p, const XML_Char* prefix) {
  call_event(record_of(p), EV_NS_END, {Arg{Arg::TEXT, 0, prefix}});
}
// Parsing goes on; a document that is not standalone is no error here.
int XMLCALL on_not_standalone(void*) { return XML_STATUS_OK; }
// Expat passes the parser itself to this one handler whatever the handler
// argument is; it never loads the entity itself.
int XMLCALL on_external_ref(XML_Parser p, const XML_Char* context, const XML_Char* base,
                            const XML_Char* sysid, const XML_Char* pubid) {
  int result = 0;
  call_event(record_of(p), EV_EXTERNAL_REF,
             {Arg{Arg::TEXT, 0, context}, Arg{Arg::TEXT, 0, base}, Arg{Arg::TEXT, 0, sysid},
              Arg{Arg::TEXT, 0, pubid}},
             &result);
  return result;
}
void XMLCALL on_element_decl(void* p, const XML_Char* name, XML_Content* model) {
  XmlRecord* rec = record_of(p);
  if (!rec) return;
  auto* m = new (std::nothrow) ContentModel;
  if (m) m->handle = objreg_create_handle(g_model_type, m, kModelType);
  if (!m || !m->handle) {
    delete m;
    XML_FreeContentModel(rec->parser, model);
    return;
  }
  m->owner = rec;
  m->root = m->current = model;
  rec->models.push_back(m);
  call_event(rec, EV_ELEMENT_DECL, {Arg{Arg::TEXT, 0, name}, Arg{Arg::MODEL, double(m->handle)}});
}
void XMLCALL on_xml_decl(void* p, const XML_Char* version, const XML_Char* encoding, int standalone) {
  call_event(record_of(p), EV_XML_DECL,
             {Arg{Arg::TEXT, 0, version}, Arg{Arg::TEXT, 0, encoding}, Arg{Arg::NUMBER, double(standalone)}});
}

// Installs or removes the Expat handler of one event.
void install(XmlRecord* rec, Event ev) {
  XML_Parser p = rec->parser;
  bool on = !rec->names[ev].empty();
  switch (ev) {
    case EV_START: XML_SetStartElementHandler(p, on ? on_start : nullptr); break;
    case EV_END: XML_SetEndElementHandler(p, on ? on_end : nullptr); break;
    case EV_CHARDATA: XML_SetCharacterDataHandler(p, on ? on_chardata : nullptr); break;
    case EV_PI: XML_SetProcessingInstructionHandler(p, on ? on_pi : nullptr); break;
    case EV_COMMENT: XML_SetCommentHandler(p, on ? on_comment : nullptr); break;
    case EV_CDATA_START: XML_SetStartCdataSectionHandler(p, on ? on_cdata_start : nullptr); break;
    case EV_CDATA_END: XML_SetEndCdataSectionHandler(p, on ? on_cdata_end : nullptr); break;
    case EV_DEFAULT:
      if (rec->default_expand)
        XML_SetDefaultHandlerExpand(p, on ? on_default : nullptr);
      else
        XML_SetDefaultHandler(p, on ? on_default : nullptr);
      break;
    case EV_DOCTYPE_START: XML_SetStartDoctypeDeclHandler(p, on ? on_doctype_start : nullptr); break;
    case EV_DOCTYPE_END: XML_SetEndDoctypeDeclHandler(p, on ? on_doctype_end : nullptr); break;
    case EV_UNPARSED: XML_SetUnparsedEntityDeclHandler(p, on ? on_unparsed : nullptr); break;
    case EV_NOTATION: XML_SetNotationDeclHandler(p, on ? on_notation : nullptr); break;
    case EV_NS_START: XML_SetStartNamespaceDeclHandler(p, on ? on_ns_start : nullptr); break;
    case EV_NS_END: XML_SetEndNamespaceDeclHandler(p, on ? on_ns_end : nullptr); break;
    case EV_NOT_STANDALONE: XML_SetNotStandaloneHandler(p, on ? on_not_standalone : nullptr); break;
    case EV_EXTERNAL_REF: XML_SetExternalEntityRefHandler(p, on ? on_external_ref : nullptr); break;
    case EV_ELEMENT_DECL: XML_SetElementDeclHandler(p, on ? on_element_decl : nullptr); break;
    case EV_XML_DECL: XML_SetXmlDeclHandler(p, on ? on_xml_decl : nullptr); break;
    case EV_COUNT: break;
  }
}

// ---- OBJ_XML

intptr_t xml_create(Datum* args, ObjStatus* st) {
  if (st->nargs > 2) {
    st->error = QL_E_NARGS;
    return 0;
  }
  for (int k = 1; k <= st->nargs; ++k)
    if (int32_t e = check_text(args[k])) {
      st->error = e;
      return 0;
    }
  const char* encoding = st->nargs >= 1 ? args[1].u.m.str[1] : nullptr;
  if (encoding && !*encoding) encoding = nullptr;
  char sep = 0;
  if (st->nargs == 2 && args[2].u.m.str[1]) sep = args[2].u.m.str[1][0];
  auto* rec = new (std::nothrow) XmlRecord;
  if (!rec) return 0;
  rec->parser = sep ? XML_ParserCreateNS(encoding, sep) : XML_ParserCreate(encoding);
  if (rec->parser) rec->handle = objreg_create_handle(g_xml_type, rec->parser, kXmlType);
  if (!rec->parser || !rec->handle) {
    if (rec->parser) XML_ParserFree(rec->parser);
    delete rec;
    return 0;
  }
  XML_SetUserData(rec->parser, rec);
  XML_UseParserAsHandlerArg(rec->parser);
  return rec->handle;
}

intptr_t xml_destroy(XmlRecord* rec) {
  // Freeing the parser under its own running event function would pull
  // the parser out from under Expat.
  if (rec->in_event) return 0;
  // The content models were allocated by this parser: free them first.
  while (!rec->models.empty()) {
    ContentModel* m = rec->models.back();
    rec->models.pop_back();
    XML_FreeContentModel(rec->parser, m->root);
    objreg_destroy_handle(m->handle);
    delete m;
  }
  free_value(rec->user, rec->user_root);
  XML_ParserFree(rec->parser);
  objreg_destroy_handle(rec->handle);
  delete rec;
  return 1;
}

intptr_t xml_get(XmlRecord* rec, int method, Datum* args, ObjStatus* st) {
  if (method >= 2 && method <= 8 && st->nargs != 0) {
    st->error = QL_E_NARGS;
    return 0;
  }
  XML_Parser p = rec->parser;
  double v = 0;
  switch (method) {
    case 1: {  // Parse(text, optional final)
      if (st->nargs < 1 || st->nargs > 2) {
        st->error = QL_E_NARGS;
        return 0;
      }
      if (int32_t e = check_text(args[1])) {
        st->error = e;
        return 0;
      }
      int final = 0;
      if (st->nargs == 2) {
        if (int32_t e = check_number(args[2])) {
          st->error = e;
          return 0;
        }
        final = number_of(args[2]) != 0;
      }
      const char* text = args[1].u.m.str[1];
      if (!text) return 0;
      // Parsing again from inside one of its own event functions would
      // reenter Expat on the running parse.
      if (rec->in_event) return intptr_t(new_number(0));
      size_t len = std::strlen(text);
      if (len > size_t(INT32_MAX)) return intptr_t(new_number(0));
      rec->suspended = false;
      XML_Status s = XML_Parse(p, text, int(len), final);
      v = s == XML_STATUS_OK ? 1 : s == XML_STATUS_SUSPENDED ? 2 : 0;
      break;
    }
    case 2: v = double(XML_GetCurrentLineNumber(p)); break;
    case 3:
      if (rec->user) return intptr_t(ql_CopyDatum(&rec->user[1]));
      v = 0;
      break;
    case 4: v = double(XML_GetErrorCode(p)); break;
    case 5: v = double(XML_GetCurrentByteIndex(p)); break;
    case 6: v = double(XML_GetCurrentColumnNumber(p)); break;
    case 7: v = double(XML_GetCurrentByteCount(p)); break;
    case 8: v = double(uint32_t(rec->error)); break;
    default: return 0;
  }
  Datum* r = new_number(v);
  if (!r) st->error = QL_E_NOMEM;
  return intptr_t(r);
}

// The handler name in args[k]: false with the error set for a wrong
// argument; an element without text gives the empty name.
bool handler_name(Datum* args, int k, ObjStatus* st, std::string* out) {
  if (int32_t e = check_text(args[k])) {
    st->error = e;
    return false;
  }
  const char* s = args[k].u.m.str[1];
  *out = s ? s : "";
  return true;
}

intptr_t xml_set(XmlRecord* rec, int method, Datum* args, ObjStatus* st) {
  if (method == 100) {  // SetUserData(value)
    if (st->nargs != 1) {
      st->error = QL_E_NARGS;
      return 0;
    }
    Datum* copy = ql_CopyDatum(&args[1]);
    if (!copy) {
      st->error = QL_E_ARGTYPE;
      return 0;
    }
    free_value(rec->user, rec->user_root);
    rec->user = copy;
    if (copy[1].type == DT_GC_OBJECT) rec->user_root = ql_gc_add_ptr(copy[1].u.gc);
    return 1;
  }
  // Single setters by method id, and the three pair setters.
  static const int kSingle[24] = {-1,          -1,          EV_START,          EV_END,          EV_PI,
                                  EV_COMMENT,  -1,          EV_CDATA_START,    EV_CDATA_END,    EV_DEFAULT,
                                  EV_DEFAULT,  -1,          EV_DOCTYPE_START,  EV_DOCTYPE_END,  EV_UNPARSED,
                                  EV_NOTATION, -1,          EV_NS_START,       EV_NS_END,       EV_NOT_STANDALONE,
                                  EV_EXTERNAL_REF, EV_CHARDATA, EV_ELEMENT_DECL, EV_XML_DECL};
  Event pair[2];
  int count = 1;
  switch (method) {
    case 1: pair[0] = EV_START, pair[1] = EV_END, count = 2; break;
    case 6: pair[0] = EV_CDATA_START, pair[1] = EV_CDATA_END, count = 2; break;
    case 11: pair[0] = EV_DOCTYPE_START, pair[1] = EV_DOCTYPE_END, count = 2; break;
    case 16: pair[0] = EV_NS_START, pair[1] = EV_NS_END, count = 2; break;
    default:
      if (method < 2 || method > 23 || kSingle[method] < 0) return 0;
      pair[0] = Event(kSingle[method]);
  }
  if (st->nargs != count) {
    st->error = QL_E_NARGS;
    return 0;
  }
  std::string names[2];
  for (int i = 0; i < count; ++i)
    if (!handler_name(args, i + 1, st, &names[i])) return 0;
  for (int i = 0; i < count; ++i) {
    if (pair[i] == EV_DEFAULT) {
      // Both default setters share one slot: drop the other one's handler.
      bool expand = method == 10;
      if (expand != rec->default_expand) {
        rec->names[EV_DEFAULT].clear();
        install(rec, EV_DEFAULT);
        rec->default_expand = expand;
      }
    }
    rec->names[pair[i]] = names[i];
    install(rec, pair[i]);
  }
  return 1;
}

intptr_t xml_callback(void* object, int message, int method, Datum* args, ObjStatus* st) {
  if (message == OBJ_MSG_CREATE) return xml_create(args, st);
  XmlRecord* rec = record_of(object);
  if (!rec) return 0;
  switch (message) {
    case OBJ_MSG_DESTROY: return xml_destroy(rec);
    case OBJ_MSG_GET: return xml_get(rec, method, args, st);
    case OBJ_MSG_SET: return xml_set(rec, method, args, st);
    default: return 0;
  }
}

// ---- OBJ_XML_CONTENT_MODEL

intptr_t model_callback(void* object, int message, int method, Datum* args, ObjStatus* st) {
  auto* m = static_cast<ContentModel*>(object);
  if (message == OBJ_MSG_DESTROY) return m ? destroy_model(m) : 0;
  if (message != OBJ_MSG_GET || !m) return 0;
  if (method < 1 || method > 5) return 0;
  if (method != 5 && st->nargs != 0) {
    st->error = QL_E_NARGS;
    return 0;
  }
  Datum* r = nullptr;
  const XML_Content* c = m->current;
  switch (method) {
    case 1: r = new_number(c->type); break;
    case 2: r = new_number(c->quant); break;
    case 3: r = new_text(c->name ? c->name : ""); break;
    case 4: r = new_number(c->numchildren); break;
    case 5: {  // Navigate(n)
      if (st->nargs != 1) {
        st->error = QL_E_NARGS;
        return 0;
      }
      if (int32_t e = check_number(args[1])) {
        st->error = e;
        return 0;
      }
      double n = number_of(args[1]);
      int moved = 0;
      if (n == -1) {
        m->current = m->root;
        m->saved = nullptr;
        moved = 1;
      } else if (n == 0) {
        if (m->saved) {
          m->current = m->saved;
          moved = 1;
        }
      } else if (n >= 1 && n <= double(c->numchildren)) {
        m->saved = m->current;
        m->current = &m->current->children[unsigned(n) - 1];
        moved = 1;
      }
      r = new_number(moved);
      break;
    }
  }
  if (!r) st->error = QL_E_NOMEM;
  return intptr_t(r);
}

// A free type number: the one already registered under the name, else the
// first unused number from 100 on.
int type_number(const char* name) {
  if (int n = objreg_find_type(name)) return n;
  char buf[OBJREG_TYPE_NAME_SIZE];
  for (int n = 100; n < 100000; ++n)
    if (!objreg_get_type_name_of(n, buf, sizeof buf)) return n;
  return 0;
}

bool register_types() {
  int x = type_number(kXmlType);
  if (!x || !objreg_register_type(x, kXmlType, xml_callback)) return false;
  int m = type_number(kModelType);
  if (!m || !objreg_register_type(m, kModelType, model_callback)) return false;
  g_xml_type = x;
  g_model_type = m;
  return true;
}

// An address inside this library: ql_autoload itself may resolve to another
// library's entry of the same name.
const char g_own_anchor = 0;

std::string own_path() {
  Dl_info info{};
  if (dladdr(&g_own_anchor, &info) && info.dli_fname && info.dli_fname[0] == '/') return info.dli_fname;
  return "lm_xml";
}

Datum* fail(CallInfo* ci, int32_t code) {
  ci->error = code;
  return nullptr;
}

// Converts every element of a string matrix with `conv` (null elements
// stay null).
template <typename Conv>
Datum* convert_strings(Datum* args, CallInfo* ci, Conv conv) {
  if (ci->nargs != 1) return fail(ci, QL_E_NARGS);
  if (args[1].type != DT_STRING_MATRIX) return fail(ci, QL_E_ARGTYPE);
  const MatrixDesc& in = args[1].u.m;
  Datum* r = new_record();
  if (!r) return fail(ci, QL_E_NOMEM);
  r[1].type = DT_STRING_MATRIX;
  if (!vn_AllocStringMatrix(&r[1].u.m, in.rows, in.cols)) {
    x_free(r);
    return fail(ci, QL_E_NOMEM);
  }
  for (int k = 1; k <= in.count; ++k) {
    if (!in.str[k]) continue;
    r[1].u.m.str[k] = conv(in.str[k]);
    if (!r[1].u.m.str[k]) {
      vn_FreeMatrix(&r[1]);
      x_free(r);
      return fail(ci, QL_E_NOMEM);
    }
  }
  return r;
}

// UTF-8 to Windows-1252: "?" for a character the code page lacks and for
// each byte that starts no well-formed sequence.
char* utf8_to_cp1252(const char* s) {
  size_t n = std::strlen(s);
  auto* out = static_cast<char*>(x_malloc(n + 1));
  if (!out) return nullptr;
  size_t o = 0;
  for (size_t i = 0; i < n;) {
    uint32_t cp = 0;
    size_t len = x_utf8_decode(s + i, n - i, &cp);
    if (!len) {
      out[o++] = '?';
      ++i;
      continue;
    }
    int b = x_unicode_to_cp1252(cp);
    out[o++] = b < 0 ? '?' : char(b);
    i += len;
  }
  out[o] = 0;
  return out;
}

struct Row {
  const char* name;
  const char* export_name;
  int max_args;
};

const Row kRows[] = {
    {"XML_ExpatVersion", "XML_ExpatVersion_", 0},
    {"XML_ErrorString", "XML_ErrorString_", 1},
    {"utf8_encode", "utf8_encode_", 1},
    {"utf8_decode", "utf8_decode_", 1},
};

}  // namespace

LMXML_FN(XML_ExpatVersion_) {
  (void)args;
  if (ci->nargs != 0) return fail(ci, QL_E_NARGS);
  Datum* r = new_text(XML_ExpatVersion());
  return r ? r : fail(ci, QL_E_NOMEM);
}

LMXML_FN(XML_ErrorString_) {
  if (ci->nargs != 1) return fail(ci, QL_E_NARGS);
  if (int32_t e = check_number(args[1])) return fail(ci, e);
  double code = number_of(args[1]);
  const char* text = nullptr;
  if (code >= 0 && code <= 63 && code == std::trunc(code)) text = XML_ErrorString(XML_Error(int(code)));
  Datum* r = new_text(text ? text : "");
  return r ? r : fail(ci, QL_E_NOMEM);
}

LMXML_FN(utf8_encode_) { return convert_strings(args, ci, x_locale_to_utf8); }
LMXML_FN(utf8_decode_) { return convert_strings(args, ci, utf8_to_cp1252); }

extern "C" __attribute__((visibility("default"))) int ql_autoload(ScriptContext* ctx) {
  if (!register_types()) return 0;
  std::string path = own_path();
  for (const Row& r : kRows)
    if (!ql_register_function(ctx, path.c_str(), r.export_name, r.name, r.max_args, 1)) return 0;
  return 1;
}

/* Grammar of a typed value list: records of fields. The scanner is written
   by hand below; the actions append tokens to the list of the parse. */
%code top {
#include <cstdarg>
#include <cstdio>
#include <cstring>
/* Parser traces (YYDEBUG set to a digit) go to standard error as STF lines. */
static thread_local bool stf_line_start = true;
static void stf_trace(FILE* f, const char* fmt, ...) {
  if (stf_line_start) std::fputs("STF", f);
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(f, fmt, ap);
  va_end(ap);
  size_t n = std::strlen(fmt);
  stf_line_start = n > 0 && fmt[n - 1] == '\n';
}
#define YYFPRINTF stf_trace
}
%code requires {
namespace ncdf { class ValueScanner; }
}
%code {
#include "ncdf_value_list_scan.h"
using ncdf::ValueScanner;
static int stflex(STFSTYPE* v, ValueScanner* s) { return s->Next(&v->text); }
static void stferror(ValueScanner*, const char*) {}  /* reports are discarded */
}

%define api.prefix {stf}
%define api.pure full
%define parse.trace
%union { int text; }
%parse-param {ncdf::ValueScanner* s}
%lex-param {ncdf::ValueScanner* s}

%token <text> FIELD 257
%token BLANK_FIELD 258 FSEP 259 RSEP 260

%%

input : matrix
      ;

matrix : record
       | matrix record
       ;

record : RSEP                        { s->EndRecord(); }
       | FSEP RSEP                   { s->Empty(); s->Empty(); s->EndRecord(); }
       | FSEP { s->Empty(); } fields RSEP  { s->EndRecord(); }
       | fields RSEP                 { s->EndRecord(); }
       | fields FSEP { s->Empty(); } RSEP  { s->EndRecord(); }
       ;

fields : field
       | fields field
       | fields FSEP field
       ;

field : FIELD                        { s->Field($1); }
      | BLANK_FIELD                  { s->Empty(); }
      ;

%%

namespace ncdf {
int RunValueParser(ValueScanner* s, int trace) {
  stfdebug = trace;
  return stfparse(s);
}
}

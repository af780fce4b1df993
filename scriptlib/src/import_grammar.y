/* Grammar of delimited text: records of fields, read into the field stream
   of an import as the records are recognised. */
%code top {
#include <cstdarg>
#include <cstdio>
#include <cstring>
/* Parser traces (YYDEBUG set to a digit) go to standard error as FTF lines. */
static void ftf_trace(FILE* f, const char* fmt, ...) {
  static bool line_start = true;
  if (line_start) std::fputs("FTF ", f);
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(f, fmt, ap);
  va_end(ap);
  size_t n = std::strlen(fmt);
  line_start = n > 0 && fmt[n - 1] == '\n';
}
#define YYFPRINTF ftf_trace
}
%code requires {
namespace lmlib { class Import; }
}
%code {
#include "lib_import.h"
using lmlib::Import;
static int ftflex(FTFSTYPE* v, Import* imp) { return imp->NextToken(&v->slot); }
static void ftferror(Import*, const char*) {}  /* reports are discarded */
}

%define api.prefix {ftf}
%define api.pure full
%define parse.trace
%union { int slot; }
%parse-param {lmlib::Import* imp}
%lex-param {lmlib::Import* imp}

%token <slot> FIELD
%token BLANK_FIELD FSEP RSEP

%%

input : matrix
      ;

matrix : record
       | matrix record
       ;

record : RSEP                        { imp->EndRecord(); }
       | FSEP RSEP                   { imp->Blank(); imp->Blank(); imp->EndRecord(); }
       | FSEP { imp->Blank(); } fields RSEP  { imp->EndRecord(); }
       | fields RSEP                 { imp->EndRecord(); }
       | fields FSEP { imp->Blank(); } RSEP  { imp->EndRecord(); }
       ;

fields : field
       | fields field
       | fields FSEP field
       ;

field : FIELD                        { imp->Field($1); }
      | BLANK_FIELD                  { imp->Blank(); }
      ;

%%

namespace lmlib {
int run_import_parser(Import* imp, int trace) {
  ftfdebug = trace;
  return ftfparse(imp);
}
}

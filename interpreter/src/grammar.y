/* Grammar of Quillet: one top-level statement per parse, compiled into the
   context's code buffer as it is recognised. Token numbers from 257 are the
   DatumType codes of the identifiers. */
%code requires {
#include "ql_internal.h"
}
%code {
#include "codegen.h"
#include "tokens.h"
using namespace ql;
static int yylex(YYSTYPE* v, ScriptContext* ctx) { return next_token(ctx, v); }
static void yyerror(ScriptContext*, const char*) { throw SyntaxError{}; }

#define YYMAXDEPTH 499
#define YYINITDEPTH 499
/* Names of tokens and symbols. */
#define NAME(x) token_text(ctx, (x).str).c_str()
static void value_check(ScriptContext* ctx, const YYSTYPE& v) {
  (void)ctx;
  if (v.b == 4) raise_error(QL_E_BRACES);
}
static void binop(ScriptContext* ctx, YYSTYPE& out, const YYSTYPE& l, const YYSTYPE& r, int op) {
  value_check(ctx, l);
  value_check(ctx, r);
  emit_byte(ctx, op);
  out = YYSTYPE{};
}
static void unop(ScriptContext* ctx, YYSTYPE& out, const YYSTYPE& e, int op) {
  value_check(ctx, e);
  if (op >= 0) emit_byte(ctx, op);
  out = YYSTYPE{};
}
// The positional counter after an explicit numeric key (kept in range).
static int counter_after(double key) {
  if (!(key >= -2e9 && key <= 2e9)) return 1;
  return int(key) + 1;
}
static void finish_item(ScriptContext* ctx, int lookahead) {
  emit_byte(ctx, lookahead == ';' ? OP_POP : OP_PRINT);
}
static void patch3(ScriptContext* ctx, int32_t p, int32_t b, int32_t n) {
  patch_u32(ctx, p + 1, uint32_t(p));
  patch_u32(ctx, p + 5, uint32_t(b));
  patch_u32(ctx, p + 9, uint32_t(n));
}
static void patch4(ScriptContext* ctx, int32_t p, int32_t b, int32_t c, int32_t n) {
  patch3(ctx, p, b, c);
  patch_u32(ctx, p + 13, uint32_t(n));
}
}

%define api.pure full
%define api.value.type {ql::YySem}
%define parse.error simple
%parse-param {ScriptContext* ctx}
%lex-param {ScriptContext* ctx}

%token END 0
%token REAL_MATRIX 257 STRING_MATRIX 258 COMPLEX_MATRIX 259 FUNCTION_REF 260
%token OBJECT_MATRIX 261 VARIANT_MATRIX 262 GC_OBJECT 263 REAL_SCALAR 264
%token CLASS 265 BREAK 266 CONTINUE 267 QUIT 268 IF 271 RETURN 272 ELSE 273
%token WHILE 274 FOR 275 IN 276 GLOBAL 277 PRINT 278 UNDEFINED 279
%token CLEARED_FUNCTION 280 PARAM 282 OUTPUT 283 LOCAL 284 TRY 285 EXCEPT 286
%token SCRIPT_FUNCTION 288 BUILTIN_FUNCTION 289 DLL_FUNCTION 290 DEF 291
%token OPERATOR 293 SETPROP 294 GETPROP 295 VAR 296
%token STRING 301 NUMBER 302 IMAG 303 OROR 304 ANDAND 305 EQ 306 NE 307
%token LE 308 GE 309 SHL 310 SHR 311 EMUL 312 EDIV 313 NOT 314 EPOW 317 ETRANS 318
%token MEMBER_NAME 319

%precedence LOWER_THAN_ELSE
%precedence ELSE
%left OROR
%left ANDAND
%left '|'
%left '@'
%left '&'
%left EQ NE
%left '<' '>' LE GE
%left ':'
%left SHL SHR
%left '+' '-'
%left '*' '/' '\\' '%' EMUL EDIV
%precedence UNARY NOT '~'
%right '^' EPOW
%precedence LOWER_THAN_POSTFIX
%precedence '.' '['

%expect 0

%%

top:
    nls { ctx->stmt_line = ctx->in.line; emit_line(ctx, ctx->in.line); } toplevel
  ;

nls: %empty | nls '\n' ;

toplevel:
    END                         { ctx->parse_result = 0; YYACCEPT; }
  | expr '\n'                   { value_check(ctx, $1); emit_byte(ctx, OP_PRINT); emit_byte(ctx, OP_STOP); ctx->parse_result = 1; YYACCEPT; }
  | expr ';'                    { value_check(ctx, $1); emit_byte(ctx, OP_POP); emit_byte(ctx, OP_STOP); ctx->parse_result = 1; YYACCEPT; }
  | assign term                 { emit_byte(ctx, OP_POP); emit_byte(ctx, OP_STOP); ctx->parse_result = 1; YYACCEPT; }
  | multi term                  { emit_byte(ctx, OP_POP); emit_byte(ctx, OP_STOP); ctx->parse_result = 1; YYACCEPT; }
  | stmt term                   { emit_byte(ctx, OP_STOP); ctx->parse_result = 1; YYACCEPT; }
  | definition term             { emit_byte(ctx, OP_STOP); ctx->parse_result = 1; YYACCEPT; }
  | globals term                { emit_byte(ctx, OP_STOP); ctx->parse_result = 1; YYACCEPT; }
  ;

term: '\n' | ';' ;

nl: '\n' { update_line_instruction(ctx); } ;
opt_nls: %empty | opt_nls nl ;

/* ---- statements ---- */

stmt:
    PRINT printlist
  | BREAK       { if (ctx->loop_depth <= 0) raise_error(QL_E_BREAK); emit_byte(ctx, OP_BREAK); emit_byte(ctx, OP_STOP); }
  | CONTINUE    { if (ctx->loop_depth <= 0) raise_error(QL_E_CONTINUE); emit_byte(ctx, OP_CONTINUE); emit_byte(ctx, OP_STOP); }
  | RETURN      { if (!ctx->in.in_def) raise_error(QL_E_RETURN); emit_byte(ctx, OP_DEFAULT_RETURN); }
  | RETURN { if (!ctx->in.in_def) raise_error(QL_E_RETURN); } expr { value_check(ctx, $3); emit_byte(ctx, OP_RETURN); }
  | while_stmt
  | for_stmt
  | if_stmt
  | try_stmt
  | block
  ;

printlist:
    expr                 { value_check(ctx, $1); emit_byte(ctx, OP_PRINT); }
  | printlist ',' expr   { value_check(ctx, $3); emit_byte(ctx, OP_PRINT); }
  ;

/* A statement inside a block or as the body of a construct. An expression
   prints its value unless a ';' follows it. */
item:
    stmt
  | expr         { value_check(ctx, $1); finish_item(ctx, yychar); }
  | assign       { emit_byte(ctx, OP_POP); }
  | multi        { emit_byte(ctx, OP_POP); }
  | globals
  ;

block:
    '{' { ++ctx->prompt_level; } block_body '}' { --ctx->prompt_level; }
  ;

block_body:
    seps_opt
  | seps_opt items seps_opt
  ;

items: item | items seps item ;
seps: sep | seps sep ;
seps_opt: %empty | seps ;
sep: nl | ';' ;

globals:
    GLOBAL { ctx->in.global_mode = 1; } global_names { ctx->in.global_mode = 0; }
  ;
global_names:
    REAL_SCALAR                    { mark_declared_global(ctx, $1.sym); }
  | global_names ',' REAL_SCALAR   { mark_declared_global(ctx, $3.sym); }
  ;

while_stmt:
    WHILE { $$.a = code_pos(ctx); $$.b = ctx->in.line; emit_byte(ctx, OP_WHILE_LONG); emit_zeros(ctx, 12);
            ++ctx->loop_depth; ++ctx->prompt_level; }
    '(' expr ')' { value_check(ctx, $4); emit_byte(ctx, OP_STOP); $$.a = code_pos(ctx); }
    opt_nls item
    { emit_line(ctx, $2.b); emit_byte(ctx, OP_STOP); patch3(ctx, $2.a, $6.a, code_pos(ctx));
      --ctx->loop_depth; --ctx->prompt_level; }
  ;

for_stmt:
    FOR { $$.a = code_pos(ctx); $$.b = ctx->in.line; emit_byte(ctx, OP_FOR_LONG); emit_zeros(ctx, 12);
          ++ctx->loop_depth; ++ctx->prompt_level; }
    '(' var IN expr ')'
    { mark_assigned(ctx, $4.tok, $4.sym); value_check(ctx, $6); emit_byte(ctx, OP_FOR_ASSIGN);
      emit_byte(ctx, OP_STOP); $$.a = code_pos(ctx); }
    opt_nls item
    { emit_line(ctx, $2.b); emit_byte(ctx, OP_STOP); patch3(ctx, $2.a, $8.a, code_pos(ctx));
      --ctx->loop_depth; --ctx->prompt_level; }
  ;

if_stmt:
    IF { $$.a = code_pos(ctx); emit_byte(ctx, OP_IF_LONG); emit_zeros(ctx, 16); ++ctx->prompt_level; }
    '(' expr ')' { value_check(ctx, $4); emit_byte(ctx, OP_STOP); $$.a = code_pos(ctx); }
    opt_nls item { emit_byte(ctx, OP_STOP); } else_part
    { patch4(ctx, $2.a, $6.a, $10.a, code_pos(ctx)); --ctx->prompt_level; }
  ;

else_part:
    %empty %prec LOWER_THAN_ELSE   { $$.a = 0; }
  | ELSE { $$.a = code_pos(ctx); emit_line(ctx, ctx->in.line); } opt_nls item
    { emit_byte(ctx, OP_STOP); $$.a = $2.a; }
  ;

try_stmt:
    TRY { $$.a = code_pos(ctx); emit_byte(ctx, OP_TRY_LONG); emit_zeros(ctx, 16); ++ctx->prompt_level; }
    opt_nls item { emit_byte(ctx, OP_STOP); $$.a = code_pos(ctx); }
    EXCEPT '(' expr ')' { value_check(ctx, $8); emit_byte(ctx, OP_STOP); $$.a = code_pos(ctx); }
    item
    { /* the machine goes on one byte after the end operand: it names the final stop */
      patch4(ctx, $2.a, $5.a, $10.a, code_pos(ctx)); emit_byte(ctx, OP_STOP); --ctx->prompt_level; }
  ;

/* ---- function definitions ---- */

definition:
    DEF fname { begin_function(ctx, $2.sym); } '(' params ')' opt_nls item { finish_function(ctx); }
  | DEF '<' { ctx->in.output_mode = 1; } outputs outputs_end
    fname { begin_function(ctx, $6.sym); } '(' params ')' opt_nls item { finish_function(ctx); }
  ;

outputs_end: '>' { ctx->in.output_mode = 0; } '=' | GE { ctx->in.output_mode = 0; } ;
outputs: OUTPUT | outputs ',' OUTPUT ;

params:
    { ctx->in.param_mode = 1; } param_list { ctx->in.param_mode = 0; }
  ;
param_list: %empty | param_names ;
param_names: param | param_names ',' param ;
param:
    PARAM   { if (ctx->n_params > 32) raise_error_text(QL_E_INTERNAL, "Anzahl an Parametern zu gross (max. 32 erlaubt)"); }
  | NUMBER  { raise_error(QL_E_ARGLIST); }
  | OUTPUT  { raise_error(QL_E_ARGLIST); }
  ;

fname:
    REAL_MATRIX | STRING_MATRIX | COMPLEX_MATRIX | OBJECT_MATRIX | VARIANT_MATRIX
  | GC_OBJECT | REAL_SCALAR | CLEARED_FUNCTION | SCRIPT_FUNCTION | BUILTIN_FUNCTION | DLL_FUNCTION
  ;

/* ---- assignments ---- */

assign:
    var '=' rhs                   { mark_assigned(ctx, $1.tok, $1.sym); emit_byte(ctx, OP_ASSIGN); }
  | var index '=' rhs             { emit_byte(ctx, $2.a == 1 ? OP_VEC_ASSIGN : OP_MAT_ASSIGN); }
  | postfix index '=' rhs         { value_check(ctx, $1); if ($2.a != 1) raise_error(QL_E_SYNTAX); emit_byte(ctx, OP_VEC_ASSIGN2); }
  | varmember '=' rhs             { emit_byte(ctx, OP_SETPROP); }
  | exprmember '=' rhs            { emit_byte(ctx, OP_SETPROP); }
  | funcname '=' { raise_error(QL_E_ASSIGNFN); } rhs
  ;

rhs: expr { value_check(ctx, $1); } | assign ;

multi:
    '<' targets multi_eq callee
    { int k = $2.a;
      if ($4.tok == DT_BUILTIN_FUNCTION) {
        if (k > $4.sym->fn.max_out) raise_error_text(QL_E_NRESULTS, $4.sym->d.name);
        emit_call(ctx, OP_BUILDIN, $4.sym->d.name, $4.a, k);
        emit_byte(ctx, OP_MULTI_ASSIGN); emit_byte(ctx, k);
      } else {
        emit_call(ctx, OP_CALL, $4.sym->d.name, $4.a, k);
      } }
  ;
multi_eq: '>' '=' | GE ;
targets:
    var               { mark_assigned(ctx, $1.tok, $1.sym); $$.a = 1; }
  | targets ',' var   { mark_assigned(ctx, $3.tok, $3.sym); $$.a = $1.a + 1; }
  ;
callee:
    SCRIPT_FUNCTION '(' args ')'   { $$ = $1; $$.a = $3.a; }
  | CLEARED_FUNCTION '(' args ')'  { $$ = $1; $$.a = $3.a; }
  | BUILTIN_FUNCTION '(' args ')'  { $$ = $1; $$.a = $3.a; }
  ;

/* ---- expressions ---- */

var:
    var_tok   { $$ = $1; emit_var_ref(ctx, $1.tok, $1.sym); }
  ;

var_tok:
    REAL_MATRIX | STRING_MATRIX | COMPLEX_MATRIX | OBJECT_MATRIX | VARIANT_MATRIX
  | GC_OBJECT | REAL_SCALAR | PARAM | OUTPUT | LOCAL
  ;

funcname: SCRIPT_FUNCTION | BUILTIN_FUNCTION | DLL_FUNCTION | CLEARED_FUNCTION ;

expr:
    postfix                  { $$ = $1; }
  | expr OROR expr           { binop(ctx, $$, $1, $3, OP_OR); }
  | expr ANDAND expr         { binop(ctx, $$, $1, $3, OP_AND); }
  | expr '|' expr            { binop(ctx, $$, $1, $3, OP_BIT_OR); }
  | expr '@' expr            { binop(ctx, $$, $1, $3, OP_XOR); }
  | expr '&' expr            { binop(ctx, $$, $1, $3, OP_BIT_AND); }
  | expr EQ expr             { binop(ctx, $$, $1, $3, OP_EQ); }
  | expr NE expr             { binop(ctx, $$, $1, $3, OP_NE); }
  | expr '<' expr            { binop(ctx, $$, $1, $3, OP_LT); }
  | expr '>' expr            { binop(ctx, $$, $1, $3, OP_GT); }
  | expr LE expr             { binop(ctx, $$, $1, $3, OP_LE); }
  | expr GE expr             { binop(ctx, $$, $1, $3, OP_GE); }
  | expr ':' expr
    { value_check(ctx, $1); value_check(ctx, $3);
      if ($1.b == 3) raise_error(QL_E_COLONS);
      if ($1.b == 2) { ctx->code.erase(ctx->code.begin() + $1.a); $$ = YYSTYPE{}; $$.b = 3;
                       emit_byte(ctx, OP_CREATE_VECTOR_3); }
      else { $$ = YYSTYPE{}; $$.b = 2; $$.a = code_pos(ctx); emit_byte(ctx, OP_CREATE_VECTOR_2); } }
  | expr SHL expr            { binop(ctx, $$, $1, $3, OP_SHL); }
  | expr SHR expr            { binop(ctx, $$, $1, $3, OP_SHR); }
  | expr '+' expr            { binop(ctx, $$, $1, $3, OP_ADD); }
  | expr '-' expr            { binop(ctx, $$, $1, $3, OP_SUB); }
  | expr '*' expr            { binop(ctx, $$, $1, $3, OP_MUL); }
  | expr '/' expr            { binop(ctx, $$, $1, $3, OP_DIV); }
  | expr '\\' expr           { binop(ctx, $$, $1, $3, OP_LEFT_DIV); }
  | expr '%' expr            { binop(ctx, $$, $1, $3, OP_MOD); }
  | expr EMUL expr           { binop(ctx, $$, $1, $3, OP_EMUL); }
  | expr EDIV expr           { binop(ctx, $$, $1, $3, OP_ELEMENT_DIV); }
  | '-' expr %prec UNARY     { unop(ctx, $$, $2, OP_NEGATE); }
  | '+' expr %prec UNARY     { unop(ctx, $$, $2, -1); }
  | NOT expr                 { unop(ctx, $$, $2, OP_NOT); }
  | '~' expr                 { unop(ctx, $$, $2, OP_BIT_CMPL); }
  | expr '^' expr            { binop(ctx, $$, $1, $3, OP_POWER); }
  | expr EPOW expr           { binop(ctx, $$, $1, $3, OP_EPOWER); }
  ;

postfix:
    primary                  { $$ = $1; }
  | var %prec LOWER_THAN_POSTFIX
    { emit_eval(ctx, $1.tok, $1.sym); $$ = YYSTYPE{}; $$.b = 1; $$.a = code_pos(ctx) - 1; }
  | postfix '\''             { unop(ctx, $$, $1, OP_TRANSPOSE); }
  | postfix ETRANS           { unop(ctx, $$, $1, OP_ETRANSPOSE); }
  | var index
    { warn_unassigned(ctx, $1.tok, $1.sym); emit_byte(ctx, $2.a == 1 ? OP_VEC_EVAL_1 : OP_MAT_EVAL_1); $$ = YYSTYPE{}; }
  | postfix index            { value_check(ctx, $1); emit_byte(ctx, $2.a == 1 ? OP_VEC_EVAL_2 : OP_MAT_EVAL_2); $$ = YYSTYPE{}; }
  | varmember %prec LOWER_THAN_POSTFIX   { emit_byte(ctx, OP_INVOKE); emit_byte(ctx, 0); $$ = YYSTYPE{}; }
  | varmember '(' args ')'   { emit_byte(ctx, OP_INVOKE); emit_byte(ctx, $3.a); $$ = YYSTYPE{}; }
  | exprmember %prec LOWER_THAN_POSTFIX  { emit_byte(ctx, OP_INVOKE); emit_byte(ctx, 0); $$ = YYSTYPE{}; }
  | exprmember '(' args ')'  { emit_byte(ctx, OP_INVOKE); emit_byte(ctx, $3.a); $$ = YYSTYPE{}; }
  ;

varmember:
    var '.' member
    { emit_string_literal(ctx, token_text(ctx, $3.str)); emit_byte(ctx, OP_SWAP); emit_byte(ctx, OP_EVAL);
      emit_byte(ctx, OP_SWAP); }
  ;
exprmember:
    postfix '.' member       { value_check(ctx, $1); emit_string_literal(ctx, token_text(ctx, $3.str)); }
  ;
member:
    var_tok          { $$ = $1; drop_unused_local(ctx, $1.tok, $1.sym); }
  | funcname         { $$ = $1; }
  | UNDEFINED        { $$ = $1; }
  | PRINT            { $$ = YYSTYPE{}; ctx->token_texts.push_back("print"); $$.str = int(ctx->token_texts.size() - 1); }
  ;

index:
    '[' index_list ']'       { $$.a = 1; }
  | '[' expr ';' expr ']'    { value_check(ctx, $2); value_check(ctx, $4); $$.a = 2; }
  | '[' ';' expr ']'         { value_check(ctx, $3); emit_byte(ctx, OP_REF_MAT2); $$.a = 2; }
  | '[' expr ';' ']'         { value_check(ctx, $2); emit_byte(ctx, OP_REF_MAT3); $$.a = 2; }
  | '[' ':' ']'              { emit_byte(ctx, OP_REF_MAT4); $$.a = 2; }
  | '[' ';' ']'              { emit_byte(ctx, OP_REF_MAT4); $$.a = 2; }
  ;
index_list:
    expr                     { value_check(ctx, $1); }
  | index_list ',' expr      { value_check(ctx, $3); emit_byte(ctx, OP_CAT_ROW); }
  ;

primary:
    NUMBER                   { emit_number(ctx, $1.num); $$ = YYSTYPE{}; }
  | IMAG                     { emit_byte(ctx, OP_COMPLEXPUSH); emit_f64(ctx, $1.num); $$ = YYSTYPE{}; }
  | STRING                   { emit_string_literal(ctx, token_text(ctx, $1.str)); $$ = YYSTYPE{}; }
  | '(' expr ')'             { value_check(ctx, $2); $$ = YYSTYPE{}; }
  | '[' rows ']'             { $$ = YYSTYPE{}; }
  | object_literal           { $$ = YYSTYPE{}; }
  | funcname %prec LOWER_THAN_POSTFIX
    { emit_byte(ctx, OP_FUNCPUSH); emit_name_ref(ctx, $1.sym->d.name); $$ = YYSTYPE{}; $$.b = 4; }
  | SCRIPT_FUNCTION '(' args ')'   { emit_call(ctx, OP_CALL, $1.sym->d.name, $3.a, 0); $$ = YYSTYPE{}; }
  | CLEARED_FUNCTION '(' args ')'  { emit_call(ctx, OP_CALL, $1.sym->d.name, $3.a, 0); $$ = YYSTYPE{}; }
  | BUILTIN_FUNCTION '(' args ')'
    { if ($3.a > $1.sym->fn.max_in) raise_error_text(QL_E_TOOMANYARGS, $1.sym->d.name);
      emit_call(ctx, OP_BUILDIN, $1.sym->d.name, $3.a, 1); $$ = YYSTYPE{}; }
  | DLL_FUNCTION '(' args ')'
    { if ($3.a != $1.sym->fn.max_in) raise_error_text(QL_E_DLLARGS, $1.sym->d.name);
      emit_call(ctx, OP_EXTERN_CALL, $1.sym->d.name, $3.a, 0); $$ = YYSTYPE{}; }
  | var_tok '('
    { if ($1.tok == PARAM) { emit_var_ref(ctx, PARAM, $1.sym); $$ = $1; }
      else if ($1.tok == LOCAL) { YYSTYPE v = $1; forward_reference(ctx, v); $$ = v; }
      else raise_error_text(QL_E_UNKNOWNFN, NAME($1)); }
    args ')'
    { if ($3.tok == PARAM) emit_param_call(ctx, NAME($1), $4.a);
      else emit_call(ctx, OP_CALL, $3.sym->d.name, $4.a, 0);
      $$ = YYSTYPE{}; }
  ;

/* Object literal: a new map filled entry by entry; the map stays on the
   stack under a copy that each entry's store consumes. */
object_literal:
    '[' '.' { emit_call(ctx, OP_BUILDIN, "obj_create", 0, 1); emit_byte(ctx, OP_DUP);
              if (ctx->nesting.size() >= 64) raise_error_text(QL_E_INTERNAL, "object literals nested too deep");
              ctx->nesting.push_back(1); ctx->member_flag = 1; ++ctx->prompt_level; }
    object_body ']'
    { emit_byte(ctx, OP_POP); ctx->nesting.pop_back(); ctx->member_flag = 0; --ctx->prompt_level; }
  ;
object_body: opt_nls | opt_nls entries opt_nls ;
entries:
    entry
  | entries ',' { emit_byte(ctx, OP_POP); emit_byte(ctx, OP_DUP); ctx->member_flag = 1; } opt_nls entry
  ;
entry:
    NUMBER             { ctx->member_flag = 0; emit_number(ctx, ctx->nesting.back()++); emit_number(ctx, $1.num);
                         emit_byte(ctx, OP_VEC_ASSIGN2); }
  | '-' NUMBER         { ctx->member_flag = 0; emit_number(ctx, ctx->nesting.back()++);
                         emit_byte(ctx, OP_CONSTPUSH); emit_f64(ctx, -$2.num); emit_byte(ctx, OP_VEC_ASSIGN2); }
  | STRING             { ctx->member_flag = 0; emit_number(ctx, ctx->nesting.back()++);
                         emit_string_literal(ctx, token_text(ctx, $1.str)); emit_byte(ctx, OP_VEC_ASSIGN2); }
  | '(' { ctx->member_flag = 0; emit_number(ctx, ctx->nesting.back()++); } expr ')'
                       { value_check(ctx, $3); emit_byte(ctx, OP_VEC_ASSIGN2); }
  | NUMBER '='         { ctx->member_flag = 0; emit_number(ctx, $1.num); } expr
                       { value_check(ctx, $4); emit_byte(ctx, OP_VEC_ASSIGN2); ctx->nesting.back() = counter_after($1.num); }
  | '-' NUMBER '='     { ctx->member_flag = 0; emit_byte(ctx, OP_CONSTPUSH); emit_f64(ctx, -$2.num); } expr
                       { value_check(ctx, $5); emit_byte(ctx, OP_VEC_ASSIGN2); ctx->nesting.back() = counter_after(-$2.num); }
  | STRING '='         { ctx->member_flag = 0; emit_string_literal(ctx, token_text(ctx, $1.str)); } expr
                       { value_check(ctx, $4); emit_byte(ctx, OP_VEC_ASSIGN2); }
  | MEMBER_NAME '='    { ctx->member_flag = 0; emit_string_literal(ctx, token_text(ctx, $1.str)); } expr
                       { value_check(ctx, $4); emit_byte(ctx, OP_SETPROP); }
  | '[' { ctx->member_flag = 0; } expr ']' '=' expr
                       { value_check(ctx, $3); value_check(ctx, $6); emit_byte(ctx, OP_VEC_ASSIGN2); }
  ;

rows:
    row
  | rows ';' opt_nls row     { emit_byte(ctx, OP_CAT_COL); }
  ;
row:
    expr                     { value_check(ctx, $1); }
  | row ',' expr             { value_check(ctx, $3); emit_byte(ctx, OP_CAT_ROW); }
  ;

args:
    %empty                   { $$.a = 0; }
  | arg_list                 { $$ = $1; }
  ;
arg_list:
    arg                      { $$.a = 1; }
  | arg_list ',' arg         { $$.a = $1.a + 1; }
  ;
arg:
    expr
    { /* a plain variable is passed by reference: its eval goes again */
      if ($1.b == 1 && $1.a == code_pos(ctx) - 1 && ctx->code.back() == OP_EVAL) ctx->code.pop_back(); }
  ;

%%

namespace ql {
int parse_statement(ScriptContext* ctx) {
  ctx->code.clear();
  ctx->token_texts.clear();
  ctx->in.last_emitted = -1;
  ctx->parse_result = 0;
  int rc = yyparse(ctx);
  if (rc != 0) throw SyntaxError{};
  return ctx->parse_result;
}
}

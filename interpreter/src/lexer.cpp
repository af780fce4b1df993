// Lexer: input lines, the #define preprocessor and the tokens of Quillet.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "ql_internal.h"
#include "tokens.h"
#include "xlib/x_numbers.h"
#include "xlib/x_str.h"

using namespace ql;

namespace {

bool is_letter(int c) { return name_start(c); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_alnum(int c) { return name_char(c); }
// Any character that is no hex digit gives -1, and so does get_char's -1 at the end of input, so
// callers can pass get_char's result straight in and test only the sign.
int hex_value(int c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One raw input line into out (terminated); false at the end of input.
// Lines of files and evaluation texts are taken whole at any length; a
// console line comes through the input callback's fixed buffer, and one that
// did not fit is refused whole rather than compiled in pieces.
bool read_input_line(ScriptContext* ctx, std::string& out) {
  out.clear();
  if (ctx->text_input) {
    // The position can stand one past the text's end, because the step below skips a line break
    // that the last line may not have. For "a\nb" it goes 0, 2, 4 while the size is 3, hence >=
    // and not ==.
    if (ctx->eval_pos >= ctx->eval_text.size()) return false;
    size_t end = ctx->eval_text.find('\n', ctx->eval_pos);
    size_t stop = end == std::string::npos ? ctx->eval_text.size() : end;
    out.assign(ctx->eval_text, ctx->eval_pos, stop - ctx->eval_pos);
    ctx->eval_pos = stop + 1;
    // The break is added even when the text's last line had none, so its last statement ends like
    // the others.
    out += '\n';
    if (!ctx->is_eval) diary_write(ctx, out.data(), out.size());
    return true;
  }
  InputState& in = ctx->in;
  if (in.console) {
    // A line that continues the one before, after "..", gets no prompt.
    if (!in.continuation) {
      busy(ctx, 2);
      const char* prompt = ctx->prompt_level == 0 ? "* " : ctx->prompt_level > 0 ? "> " : " ";
      output_formatted(ctx, "%s", prompt);
    }
    char buf[kLineBuf + 1];
    // Cleared first, so that a callback that writes nothing reads as the end of input below.
    buf[0] = 0;
    if (!ctx->on_input) return false;
    int got = ctx->on_input(ctx, buf, kLineBuf);
    // Ends the text inside the buffer even if the callback filled it completely; the strlen and
    // the copy below depend on this.
    buf[kLineBuf - 1] = 0;
    if (!buf[0] && got != QL_INPUT_TOO_LONG && got != QL_INPUT_NUL) return false;
    if (got == QL_INPUT_TOO_LONG) {
      diary_write(ctx, buf, std::strlen(buf));
      diary_write(ctx, "\n", 1);
      output_formatted(ctx, ">>> line too long (more than %d characters)\n", kLineBuf - 1);
      ++ctx->error_count;
      buf[0] = '\n', buf[1] = 0;  // the line still counts
    }
    out = buf;
    // The byte the line held stays, so that the line is refused there.
    if (got == QL_INPUT_NUL) out += std::string(1, '\0') + "\n";
  } else if (in.file) {
    // Taken by its length, not as a C text: a NUL byte stays in the line
    // (get_char refuses it there) instead of hiding the rest of the line
    // and joining the next one to it.
    char* raw = nullptr;
    size_t cap = 0;
    const ssize_t n = getline(&raw, &cap, in.file);
    // The buffer belongs to getline's caller and must be freed on both paths: the assignment can
    // throw when memory runs out, hence the catch that frees and rethrows.
    if (n > 0) {
      try {
        out.assign(raw, size_t(n));
      } catch (...) {
        std::free(raw);
        throw;
      }
    }
    std::free(raw);
    if (n <= 0) return false;
  } else {
    return false;
  }
  // The continuation mark holds for one console or file line only. Text input returned earlier and
  // leaves it as it was.
  in.continuation = 0;
  diary_write(ctx, out.data(), out.size());
  return true;
}

// Copies a line, defining or expanding text macros; the result ends with
// exactly one line break.
std::string expand_defines(ScriptContext* ctx, const std::string& line) {
  std::string out;
  size_t i = 0, n = line.size();
  while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) --n;
  // Inside a long string begun on an earlier line the text is copied untouched. Only what follows
  // the closing ]]" goes through the expansion below.
  if (ctx->long_string) {
    size_t end = line.find("]]\"");
    if (end == std::string::npos || end >= n) return line.substr(0, n) + "\n";
    out = line.substr(0, end + 3);
    i = end + 3;
    ctx->long_string = false;
  } else {
    size_t p = 0;
    while (p < n && (line[p] == ' ' || line[p] == '\t')) ++p;
    if (p < n && line[p] == '#') {
      size_t q = p + 1;
      while (q < n && (line[q] == ' ' || line[q] == '\t')) ++q;
      // A definition counts only as the first thing on its line. "#define N 10" stores "10" under
      // "N"; the value is the rest of the line, comments included, cut to 80 characters. An empty
      // line is returned in its place so that line numbers stay right. Without a valid name the
      // line is treated as ordinary text.
      if (line.compare(q, 6, "define") == 0 && q + 6 < n && (line[q + 6] == ' ' || line[q + 6] == '\t')) {
        q += 6;
        while (q < n && (line[q] == ' ' || line[q] == '\t')) ++q;
        if (q < n && is_letter(line[q])) {
          size_t s = q;
          while (q < n && is_alnum(line[q])) ++q;
          std::string name = line.substr(s, std::min<size_t>(q - s, 80));
          while (q < n && (line[q] == ' ' || line[q] == '\t')) ++q;
          std::string value = line.substr(q, std::min<size_t>(n - q, 80));
          ctx->defines[name] = value;
          return "\n";
        }
      }
    }
  }
  while (i < n) {
    char c = line[i];
    if (c == '"') {
      if (line.compare(i, 3, "\"[[") == 0) {
        size_t end = line.find("]]\"", i + 3);
        // The long string stays open at the end of this line: the rest is copied as it is, and the
        // flag makes the next call go on inside the string.
        if (end == std::string::npos || end >= n) {
          out.append(line, i, n - i);
          ctx->long_string = true;
          i = n;
          break;
        }
        out.append(line, i, end + 3 - i);
        i = end + 3;
        continue;
      }
      out += c;
      ++i;
      while (i < n && line[i] != '"') {
        // A backslash is copied together with the character after it, so that \" does not end the
        // string here and expose its remainder to expansion.
        if (line[i] == '\\' && i + 1 < n) out += line[i++];
        out += line[i++];
      }
      if (i < n) out += line[i++];
      continue;
    }
    if (is_letter(c) || c == '$') {
      size_t s = i;
      while (i < n && (is_alnum(line[i]) || line[i] == '$')) ++i;
      // Whole words are looked up, so a macro N leaves N1 alone. The replacement is not scanned
      // again: with N defined as "N+1", the word N becomes "N+1" and nothing more, and a macro
      // that names itself cannot loop.
      std::string word = line.substr(s, i - s);
      auto it = ctx->defines.find(word);
      if (it != ctx->defines.end()) out += it->second;
      else out += word;
      continue;
    }
    if (is_digit(c)) {  // keep 2i or 1e5 whole
      while (i < n && is_alnum(line[i])) out += line[i++];
      continue;
    }
    // A line comment is copied without expansion; lex drops it later.
    if (c == '/' && i + 1 < n && line[i + 1] == '/') {
      out.append(line, i, n - i);
      break;
    }
    out += c;
    ++i;
  }
  out += '\n';
  return out;
}

// The one source of characters for the scanners: first those pushed back, the latest first, then
// the current line, then a fresh line from the input. It returns -1 at the end of input. A line is
// expanded whole before its first character is handed out, so a changed macro takes effect from
// the next line read.
int get_char(ScriptContext* ctx) {
  if (!ctx->unget.empty()) {
    int c = ctx->unget.back();
    ctx->unget.pop_back();
    return c;
  }
  if (ctx->line_pos >= ctx->line_buf.size()) {
    std::string raw;
    if (!read_input_line(ctx, raw)) return -1;
    ctx->line_buf = expand_defines(ctx, raw);
    ctx->line_pos = 0;
  }
  const char c = ctx->line_buf[ctx->line_pos++];
  if (c == '\0') {
    // A NUL byte (a file's line or a typed one can hold one) is no character of the
    // language: a syntax error of the line it is on, and no line break
    // before it belongs to that line.
    ctx->last_token = 0;
    ctx->stmt_line = ctx->in.line;  // also when the byte begins a statement
    throw SyntaxError{};
  }
  // Without the cast a byte 0xFF could become -1 where char is signed, and look like the end of
  // input.
  return static_cast<unsigned char>(c);
}

// Negative values are dropped, so callers may push back whatever get_char gave them without
// testing for the end. The characters come back in reverse order, so several must be pushed last
// one first. Beyond 512 waiting characters further ones are ignored.
void unget_char(ScriptContext* ctx, int c) {
  if (c < 0 || ctx->unget.size() >= 512) return;
  ctx->unget.push_back(c);
}

int peek_char(ScriptContext* ctx) {
  int c = get_char(ctx);
  unget_char(ctx, c);
  return c;
}

int scan_escape(ScriptContext* ctx) {
  int c = get_char(ctx);
  switch (c) {
    case -1: raise_error(QL_E_STRINGVALUE);
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'a': return '\a';
    case 'x':
    case 'X': {
      // Exactly two hex digits are required: \x41 gives 4 * 16 + 1 = 65. The second is not read
      // when the first is already wrong.
      int h1 = hex_value(get_char(ctx));
      int h2 = h1 < 0 ? -1 : hex_value(get_char(ctx));
      if (h1 < 0 || h2 < 0) raise_error(QL_E_STRINGVALUE);
      return h1 * 16 + h2;
    }
    case '0': {
      int d = peek_char(ctx);
      if (d == 'x' || d == 'X') {
        get_char(ctx);
        int h1 = hex_value(get_char(ctx));
        int h2 = h1 < 0 ? -1 : hex_value(get_char(ctx));
        if (h1 < 0 || h2 < 0) raise_error(QL_E_STRINGVALUE);
        return h1 * 16 + h2;
      }
      // Only the low byte is kept, so the number is carried modulo 256: any
      // run of digits gives the byte it would give in unbounded arithmetic.
      unsigned v = 0;
      while ((d = get_char(ctx)) >= '0' && d <= '7') v = (v * 8 + unsigned(d - '0')) & 0xFFu;
      unget_char(ctx, d);
      return int(v);
    }
    default:
      if (is_digit(c)) {
        // A first digit from 1 to 9 means decimal, again modulo 256: \65 gives 65, and \300 gives
        // 300 - 256 = 44.
        unsigned v = unsigned(c - '0');
        int d;
        while (is_digit(d = get_char(ctx))) v = (v * 10 + unsigned(d - '0')) & 0xFFu;
        unget_char(ctx, d);
        return int(v);
      }
      return c;
  }
}

// A string after its opening quote; mode 'p' plain, 'm' multi-line, 'r' raw.
int scan_string(ScriptContext* ctx, int mode, YySem* val) {
  std::string text;
  bool is_long = false;
  // Two brackets after the quote open a long string, which may span lines in every mode. A single
  // one is pushed back, since it is the string's first character.
  if (peek_char(ctx) == '[') {
    get_char(ctx);
    if (peek_char(ctx) == '[') {
      get_char(ctx);
      is_long = true;
    } else {
      unget_char(ctx, '[');
    }
  }
  bool escapes = mode != 'r';
  bool multiline = is_long || mode != 'p';
  for (;;) {
    int c = get_char(ctx);
    if (c < 0) raise_error(is_long ? QL_E_LONGSTRING : QL_E_QUOTE);
    if (is_long && c == ']' && peek_char(ctx) == ']') {
      get_char(ctx);
      if (peek_char(ctx) == '"') {
        get_char(ctx);
        break;
      }
      // Two brackets without a quote after them do not close the string. One goes to the text and
      // the other is looked at again, so that ]]]" ends the string with one bracket kept.
      text += ']';
      unget_char(ctx, ']');
      continue;
    }
    if (!is_long && c == '"') break;
    if (c == '\n') {
      if (!multiline) raise_error(QL_E_QUOTE);
      // Line breaks inside a string never reach scan_operator, so they are counted here.
      ++ctx->in.line;
      text += '\n';
      continue;
    }
    if (c == '\\' && escapes) {
      text += char(scan_escape(ctx));
      continue;
    }
    text += char(c);
  }
  ctx->token_texts.push_back(std::move(text));
  // The token carries the index of its text in token_texts, not the text itself.
  val->str = int(ctx->token_texts.size() - 1);
  return T_STRING;
}

int scan_number(ScriptContext* ctx, int first, YySem* val) {
  std::string t(1, char(first));
  int c = get_char(ctx);
  double v = 0;
  // Hex digits are summed in a double, so a very long number loses precision instead of wrapping:
  // 0x1F gives 1 * 16 + 15 = 31. With no digits after the x the value is 0.
  if (first == '0' && (c == 'x' || c == 'X')) {
    int h;
    while ((h = hex_value(c = get_char(ctx))) >= 0) v = v * 16 + h;
    unget_char(ctx, c);
  } else {
    while (is_digit(c)) {
      t += char(c);
      c = get_char(ctx);
    }
    bool plain_int = true;
    if (c == '.') {
      int d = peek_char(ctx);
      // a point followed by an operator character belongs to the operator
      if (d == '*' || d == '/' || d == '^' || d == '\'') {
        unget_char(ctx, c);
        // Marks that the point has already gone back, so that the push-back further down is
        // skipped. "2.*x" thus reads as 2, then the operator .*, then x.
        c = -2;
      } else {
        plain_int = false;
        t += '.';
        c = get_char(ctx);
        while (is_digit(c)) {
          t += char(c);
          c = get_char(ctx);
        }
      }
    }
    if (c == 'e' || c == 'E') {
      int s = get_char(ctx);
      int d = s;
      std::string e(1, char(c));
      if (s == '+' || s == '-') {
        e += char(s);
        d = get_char(ctx);
      }
      // The e is an exponent only when a digit follows, with or without a sign. Otherwise the
      // characters go back last one first: for "2e+x" that is x, then +, then e below, and the
      // number is 2.
      if (is_digit(d)) {
        plain_int = false;
        t += e;
        while (is_digit(d)) {
          t += char(d);
          d = get_char(ctx);
        }
        c = d;
      } else {
        unget_char(ctx, d);
        if (s == '+' || s == '-') unget_char(ctx, s);
      }
    }
    if (c != -2) unget_char(ctx, c);
    // A leading zero makes an octal number only without point or exponent and with digits up to 7:
    // 017 is 15, but 017.0 is 17 and 089 is 89.
    bool octal = plain_int && t.size() > 1 && t[0] == '0' &&
                 t.find_first_not_of("01234567") == std::string::npos;
    v = octal ? double(std::strtoll(t.c_str(), nullptr, 8)) : x_strtod_c(t.c_str(), nullptr);
  }
  val->num = v;
  if (peek_char(ctx) == 'i') {
    get_char(ctx);
    return T_IMAG;
  }
  return T_NUMBER;
}

// Depends on the order of the type codes: the value types must stay between these two bounds.
bool is_value_global(int t) {
  return t >= DT_REAL_MATRIX && t <= DT_REAL_SCALAR && t != DT_FUNCTION_REF;
}

// The same name gives different tokens depending on the parser's state: in an output or parameter
// list, in a global declaration, in a function body or at the top level. The mode flags must
// therefore be set before the name is read. The symbol found or installed goes to val->sym.
int classify_identifier(ScriptContext* ctx, const std::string& name, YySem* val) {
  InputState& in = ctx->in;
  ctx->token_texts.push_back(name);
  val->str = int(ctx->token_texts.size() - 1);
  const char* nm = name.c_str();
  if (in.output_mode || in.param_mode) {
    // An output or parameter may share its name with a variable, a script function or a built-in,
    // but not with the remaining kinds of global. The local lookup below refuses a name listed
    // twice.
    Symbol* g = lookup_global(ctx, nm, name.size());
    if (g && !is_value_global(g->d.type) && g->d.type != DT_UNDEFINED &&
        g->d.type != DT_CLEARED_FUNCTION && g->d.type != DT_SCRIPT_FUNCTION &&
        g->d.type != DT_BUILTIN_FUNCTION)
      raise_error_text(QL_E_REDEF, nm);
    if (lookup_local(ctx, nm)) raise_error_text(QL_E_REDEF, nm);
    if (in.output_mode) {
      Symbol* s = install_local(ctx, nm, T_OUTPUT);
      s->decl = uint16_t(++ctx->n_outputs);
      val->sym = s;
      return T_OUTPUT;
    }
    Symbol* s = install_local(ctx, nm, T_PARAM);
    s->decl = uint16_t(++ctx->n_params);
    val->sym = s;
    return T_PARAM;
  }
  Symbol* g = lookup_global(ctx, nm, name.size());
  if (in.global_mode) {
    if (ctx->no_global_redeclaring) {
      if (g && !is_value_global(g->d.type) && g->d.type != DT_UNDEFINED &&
          g->d.type != DT_CLEARED_FUNCTION)
        raise_error_text(QL_E_REDEF, nm);
      if (!g) g = install_global(ctx, nm, DT_UNDEFINED);
      if (!g) raise_error(QL_E_NOMEM);
      g->decl = T_GLOBAL;
    } else {
      if (!g) g = install_global(ctx, nm, DT_UNDEFINED);
      if (!g) raise_error(QL_E_NOMEM);
      // A local entry of type DT_REAL_SCALAR is only a marker that this function declared the name
      // global; the function-body branch below follows it to the global symbol.
      if (in.in_def && !lookup_local(ctx, nm)) install_local(ctx, nm, DT_REAL_SCALAR);
    }
    val->sym = g;
    return DT_REAL_SCALAR;
  }
  if (in.in_def) {
    if (Symbol* l = lookup_local(ctx, nm)) {
      if (l->d.type == DT_REAL_SCALAR) {  // declared global in this function
        if (!g) g = install_global(ctx, nm, DT_UNDEFINED);
        if (!g) raise_error(QL_E_NOMEM);
        val->sym = g;
        return DT_REAL_SCALAR;
      }
      ++l->uses;
      val->sym = l;
      return l->d.type;
    }
    if (g) {
      int t = g->d.type;
      bool value_like = is_value_global(t) || t == DT_UNDEFINED;
      // Functions and other non-value globals are visible in a body without a declaration.
      // Variables are not, so they normally fall through and a local of the same name is
      // installed.
      if (!value_like) {
        val->sym = g;
        return t;
      }
      if (ctx->no_global_redeclaring && g->decl == T_GLOBAL && t != DT_UNDEFINED) {
        val->sym = g;
        return t;
      }
    }
    Symbol* s = install_local(ctx, nm, T_LOCAL);
    // Locals are numbered from 0, while outputs and parameters above start at 1.
    s->decl = uint16_t(ctx->n_locals++);
    val->sym = s;
    return T_LOCAL;
  }
  if (!g) g = install_global(ctx, nm, DT_UNDEFINED);
  if (!g) raise_error(QL_E_NOMEM);
  val->sym = g;
  // A name without a value yet is reported as a variable, so that its first assignment can be
  // parsed.
  return g->d.type == DT_UNDEFINED ? DT_REAL_SCALAR : g->d.type;
}

int scan_operator(ScriptContext* ctx, int c) {
  // Takes the next character only if it is the wanted one, so each case can try its longer
  // operators before settling for the single character.
  auto next_is = [&](int want) {
    int d = get_char(ctx);
    if (d == want) return true;
    unget_char(ctx, d);
    return false;
  };
  switch (c) {
    case '\n': ++ctx->in.line; return T_NL;
    case '!': return next_is('=') ? T_NE : T_NOT;
    case '&': return next_is('&') ? int(T_ANDAND) : '&';
    case '.':
      if (next_is('*')) return T_EMUL;
      if (next_is('/')) return T_EDIV;
      if (next_is('\'')) return T_ETRANS;
      if (next_is('^')) return T_EPOW;
      return '.';
    case '<':
      if (next_is('=')) return T_LE;
      if (next_is('<')) return T_SHL;
      return '<';
    case '=': return next_is('=') ? int(T_EQ) : '=';
    case '>':
      if (next_is('=')) return T_GE;
      if (next_is('>')) return T_SHR;
      return '>';
    case '|': return next_is('|') ? int(T_OROR) : '|';
    // These depth counters change as tokens are read; reset_bracket_counts puts them back to zero.
    case '(': ++ctx->paren; return c;
    case ')': --ctx->paren; return c;
    case '[': ++ctx->bracket; return c;
    case ']': --ctx->bracket; return c;
    case '{': ++ctx->brace; return c;
    case '}': --ctx->brace; return c;
    default:
      if (c > 255) raise_error(QL_E_BADCHAR);
      return c;
  }
}

int lex(ScriptContext* ctx, YySem* val) {
  for (;;) {
    int c = get_char(ctx);
    while (c == ' ' || c == '\t' || c == '\r') c = get_char(ctx);
    if (c < 0) return T_END;
    // Two points drop the rest of the line together with its break. No T_NL is returned, so the
    // statement goes on with the next line.
    if (c == '.' && peek_char(ctx) == '.') {  // line continuation
      while ((c = get_char(ctx)) >= 0 && c != '\n') {
      }
      ++ctx->in.line;
      ctx->in.continuation = 1;
      continue;
    }
    if (c == '/' && peek_char(ctx) == '*') {
      get_char(ctx);
      int prev = 0;
      for (;;) {
        int d = get_char(ctx);
        if (d < 0) raise_error(QL_E_EOFCOMMENT);
        if (d == '\n') ++ctx->in.line;
        if (prev == '*' && d == '/') break;
        prev = d;
      }
      continue;
    }
    if (c == '/' && peek_char(ctx) == '/') {
      int d;
      while ((d = get_char(ctx)) >= 0 && d != '\n') {
      }
      if (d < 0) raise_error(QL_E_EOFCOMMENT);
      ++ctx->in.line;
      // The comment swallowed the line break, so the end of the statement is reported here.
      return T_NL;
    }
    // Must come before the name test, since r and m are letters too and would be read as names.
    if ((c == 'r' || c == 'm') && peek_char(ctx) == '"') {
      get_char(ctx);
      return scan_string(ctx, c, val);
    }
    if (is_letter(c) || c == '$') {
      std::string name(1, char(c));
      int d;
      while (is_alnum(d = get_char(ctx))) name += char(d);
      unget_char(ctx, d);
      // Longer names are cut, so two that agree in their first 80 characters are the same
      // variable.
      if (name.size() > 80) name.resize(80);
      if (ctx->member_flag) {  // a key of an object literal is no variable
        ctx->member_flag = 0;
        ctx->token_texts.push_back(name);
        val->str = int(ctx->token_texts.size() - 1);
        return T_MEMBER_NAME;
      }
      return classify_identifier(ctx, name, val);
    }
    if (is_digit(c)) return scan_number(ctx, c, val);
    if (c == '"') return scan_string(ctx, 'p', val);
    return scan_operator(ctx, c);
  }
}

}  // namespace

namespace ql {

// The value is cleared first so that nothing of the previous token remains in it. last_token is
// set only after lex returns; a scan that throws does not reach that line.
int next_token(ScriptContext* ctx, YySem* val) {
  *val = YySem{};
  int t = lex(ctx, val);
  val->tok = t;
  ctx->last_token = t;
  return t;
}

void reset_bracket_counts(ScriptContext* ctx) {
  ctx->paren = ctx->bracket = ctx->brace = 0;
  // Cleared as well, or the next line would be taken as the inside of a string that was given up.
  ctx->long_string = false;
}

// True when nothing but blanks and line breaks is left, in the pushed-back characters as well as
// in the current line; an empty buffer counts too.
bool at_line_start(ScriptContext* ctx) {
  auto blank = [](int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  for (int c : ctx->unget)
    if (!blank(c)) return false;
  for (size_t i = ctx->line_pos; i < ctx->line_buf.size(); ++i)
    if (!blank(static_cast<unsigned char>(ctx->line_buf[i]))) return false;
  return true;
}

void discard_rest_of_input(ScriptContext* ctx) {
  ctx->in.continuation = 0;
  // the skipped rest of a console line still counts as a line
  bool pending_nl = ctx->line_pos < ctx->line_buf.size() && ctx->line_buf.back() == '\n';
  for (int c : ctx->unget) pending_nl = pending_nl || c == '\n';
  // Decided before the buffers are cleared, and counted once even if a break waits in both places.
  if (pending_nl) ++ctx->in.line;
  ctx->line_buf.clear();
  ctx->line_pos = 0;
  ctx->unget.clear();
  // Moving to the end makes the next read find no more input; the position in a text is moved for
  // the same reason.
  if (ctx->in.file) std::fseek(ctx->in.file, 0, SEEK_END);
  if (ctx->text_input) ctx->eval_pos = ctx->eval_text.size();
}

// The line as the file's script read it (read_script_file), cut to fit the
// record's 136 characters.
bool read_line_from_file(const char* path, int line, char* out, size_t size) {
  out[0] = 0;
  std::string text;
  try {
    if (line < 1 || !read_script_file(path, text)) return false;
  } catch (const std::bad_alloc&) {
    return false;  // out of memory: the report goes without its source line
  }
  size_t start = 0;
  for (int n = 1; n < line; ++n) {
    start = text.find('\n', start);
    if (start == std::string::npos) return false;
    ++start;
  }
  if (start >= text.size()) return false;
  size_t stop = text.find('\n', start);
  if (stop == std::string::npos) stop = text.size();
  std::string_view l(text.data() + start, stop - start);
  l = l.substr(0, std::min(l.find('\0'), l.size()));  // the line as a C text holds it
  while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.remove_suffix(1);
  x_str_ncpy(out, std::string(l).c_str(), size < 136 ? size : 136);
  return true;
}

}  // namespace ql

// Replaces an existing definition. A null value is stored as an empty text, so the word expands to
// nothing. The result points to the table's own string, and is null only for a null name.
void* ql_install_define(ScriptContext* ctx, const char* name, const char* value) {
  if (!name) return nullptr;
  auto& slot = ctx->defines[name];
  slot = value ? value : "";
  return &slot;
}

// The text belongs to the table, so the pointer must not be kept once the definition is changed or
// deleted.
const char* ql_lookup_define(ScriptContext* ctx, const char* name) {
  if (!name) return nullptr;
  auto it = ctx->defines.find(name);
  return it == ctx->defines.end() ? nullptr : it->second.c_str();
}

int ql_delete_define(ScriptContext* ctx, const char* name) {
  if (!name) return 0;
  return ctx->defines.erase(name) ? 1 : 0;
}

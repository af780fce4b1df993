// kvbiff: BIFF workbooks from the command line.
//   kvbiff version FILE                 21, 30, 40, 50, 80 or 0
//   kvbiff sheets FILE                  the visible worksheets, one a line
//   kvbiff read FILE [SHEET] [--kinds]  the sheet as CSV (kinds: N number, S text, B other;
//                                       a formula's text result is not read: empty, B)
//   kvbiff write OUT.xls IN.csv         a BIFF2 sheet: numbers as NUMBER, the rest as LABEL
//   kvbiff --help | --version
// Texts are UTF-8 on the terminal. Exit status 0, 1 on failure, 2 for usage.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "biff/biff.h"
#include "xlib/x_crossing.h"
#include "xlib/x_atomic.h"
#include "xlib/x_file.h"
#include "xlib/x_regular.h"
#include "xlib/x_mem.h"
#include "xlib/x_utf8.h"
#include "xlib/x_reason.h"
#include "kv_version.h"

namespace {

const char kUsage[] = "usage: kvbiff version FILE | sheets FILE | read FILE [SHEET] [--kinds] | write OUT.xls IN.csv\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// A file that cannot be opened is named with the system's reason; one that
// opens but holds no workbook is named as such.
int not_a_workbook(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return std::fprintf(stderr, "kvbiff: %s: %s\n", path, x_reason(errno)), 1;
  std::fclose(f);
  return std::fprintf(stderr, "kvbiff: %s: no readable BIFF file\n", path), 1;
}

std::string to_terminal(const std::string& cp1252) { return xtext::locale_to_utf8(cp1252.c_str()); }

std::string from_terminal(const std::string& utf8) { return xtext::utf8_to_locale(utf8.c_str()); }

std::string csv_field(const std::string& s) {
  if (s.find_first_of(",\"\n") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

std::vector<std::string> split_csv(const std::string& line) {
  std::vector<std::string> out;
  std::string cur;
  bool quoted = false;
  for (size_t k = 0; k < line.size(); ++k) {
    char c = line[k];
    if (quoted) {
      if (c == '"' && k + 1 < line.size() && line[k + 1] == '"') cur += '"', ++k;
      else if (c == '"') quoted = false;
      else cur += c;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      out.push_back(cur), cur.clear();
    } else if (c != '\r') {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

int read_sheet(const char* path, const char* sheet, bool kinds) {
  biff::Workbook wb;
  if (!wb.OpenFile(path, true)) return not_a_workbook(path);
  bool found;
  if (sheet && *sheet && std::strspn(sheet, "0123456789") == std::strlen(sheet))
    found = wb.SelectSheetByIndex(std::atoi(sheet));
  else
    found = wb.SelectSheetByUtf8Name(sheet ? sheet : "");
  uint32_t r0, r1, c0, c1;
  if (!found || !wb.Dimensions(&r0, &r1, &c0, &c1))
    return std::fprintf(stderr, "kvbiff: %s: no such sheet\n", path), 1;
  std::vector<std::string> cells(size_t(r1) * c1, kinds ? "B" : "");
  bool ok = wb.ReadCells(31, [&](const biff::Cell& c) {
    if (c.row >= r1 || c.col >= c1) return true;
    std::string& out = cells[size_t(c.row) * c1 + c.col];
    // A formula's text result is not read: the cell shows as an empty other
    // cell, as the script functions give it.
    if (c.kind == biff::kFormulaText) return true;
    if (kinds) {
      out = c.kind == biff::kLabel ? "S" : c.kind == biff::kBlank ? "B" : "N";
    } else if (c.kind == biff::kLabel) {
      out = csv_field(to_terminal(c.text));
    } else if (c.kind != biff::kBlank) {
      char buf[32];
      auto res = std::to_chars(buf, buf + sizeof buf, c.value);
      out.assign(buf, res.ptr);
    }
    return true;
  });
  if (!ok) return std::fprintf(stderr, "kvbiff: %s: damaged sheet\n", path), 1;
  for (uint32_t r = 0; r < r1; ++r) {
    for (uint32_t c = 0; c < c1; ++c) {
      if (c) std::fputc(',', stdout);
      std::fputs(cells[size_t(r) * c1 + c].c_str(), stdout);
    }
    std::fputc('\n', stdout);
  }
  return 0;
}

// The text a sheet is written from, read whole before the sheet is looked
// at: a regular file, or a pipe a program writes to (`cat d.csv | kvbiff
// write o.xls /dev/stdin`), read to its end. A FIFO no program writes to, a
// device or a folder is refused at once, saying what it is.
bool read_sheet_text(const char* in, std::string* text) {
  x_error* refused = nullptr;
  size_t n = 0;
  char* bytes = x_read_input(in, &n, &refused);
  if (!bytes) {
    const int code = x_error_get_code(refused);
    if (code == EINVAL || code == EISDIR || code == EPIPE)
      std::fprintf(stderr, "kvbiff: %s\n", x_error_get_message(refused));
    else
      std::fprintf(stderr, "kvbiff: cannot read %s: %s\n", in, x_reason(code));
    x_error_free(refused);
    return false;
  }
  text->assign(bytes, n);
  x_free(bytes);
  return true;
}

int write_sheet(const char* out, const char* in, const std::string& text) {
  std::istringstream f(text);
  std::vector<std::vector<std::string>> rows;
  size_t cols = 0;
  for (std::string line; std::getline(f, line);) {
    rows.push_back(split_csv(line));
    cols = std::max(cols, rows.back().size());
  }
  if (rows.size() > 16384 || cols > 255) return std::fprintf(stderr, "kvbiff: %s is too large for BIFF2\n", in), 1;
  biff::Biff2Writer w;
  w.Dimensions(0, uint16_t(rows.empty() ? 0 : rows.size() - 1), 0, uint16_t(cols ? cols - 1 : 0));
  for (size_t c = 0; c < cols; ++c)
    for (size_t r = 0; r < rows.size(); ++r) {
      if (c >= rows[r].size() || rows[r][c].empty()) continue;
      const std::string& s = rows[r][c];
      double v;
      auto res = std::from_chars(s.data(), s.data() + s.size(), v);
      if (res.ec == std::errc() && res.ptr == s.data() + s.size())
        w.Number(uint16_t(r), uint16_t(c), v);
      else
        w.Label(uint16_t(r), uint16_t(c), from_terminal(s).substr(0, 254).c_str());
    }
  if (!w.Save(out)) return std::fprintf(stderr, "kvbiff: cannot write %s: %s\n", out, x_reason(errno)), 1;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  x_ignore_file_size_signal();
  // Ended by SIGTERM, SIGINT or SIGHUP, the file being written goes with it.
  x_atomic_end_on_signals();
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return std::fputs(kUsage, stdout), 0;
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) return std::printf("kvbiff (Korvane) %s\n", KV_VERSION), 0;
  // An option where the command belongs is named, not taken for one.
  if (argc >= 2 && argv[1][0] == '-' && argv[1][1]) return std::fprintf(stderr, "kvbiff: unknown option %s\n", argv[1]), usage();
  if (argc < 3) return usage();
  std::string cmd = argv[1];
  // The workbook read, or the text a sheet is written from, must be a
  // regular file: a FIFO would wait for a writer, a device might never end.
  // The sheet written is refused where the other writers refuse it.
  x_error* refused = nullptr;
  const char* input = cmd == "write" ? nullptr : argv[2];
  std::string sheetText;
  if (cmd == "write" && argc == 4 && !read_sheet_text(argv[3], &sheetText)) return 1;
  if (input && !x_is_regular_file(input, &refused) &&
      (x_error_get_code(refused) == EINVAL || x_error_get_code(refused) == EISDIR)) {
    std::fprintf(stderr, "kvbiff: %s\n", x_error_get_message(refused));
    x_error_free(refused);
    return 1;
  }
  x_error_free(refused);
  refused = nullptr;
  if (cmd == "write" && argc == 4 && !x_atomic_may_replace(argv[2], &refused)) {
    std::fprintf(stderr, "kvbiff: %s\n", x_error_get_message(refused));
    x_error_free(refused);
    return 1;
  }
  if (cmd == "version" && argc == 3) {
    int v = biff::Workbook::FileVersion(argv[2]);
    if (v == 0) return not_a_workbook(argv[2]);
    return std::printf("%d\n", v), 0;
  }
  if (cmd == "sheets" && argc == 3) {
    biff::Workbook wb;
    if (!wb.OpenFile(argv[2], false)) return not_a_workbook(argv[2]);
    for (const std::string& n : wb.SheetNamesUtf8(1024)) std::printf("%s\n", n.c_str());
    return 0;
  }
  if (cmd == "read" && argc >= 3 && argc <= 5) {
    bool kinds = false;
    const char* sheet = nullptr;
    for (int k = 3; k < argc; ++k) {
      if (std::strcmp(argv[k], "--kinds") == 0) kinds = true;
      else if (!sheet) sheet = argv[k];
      else return usage();
    }
    return read_sheet(argv[2], sheet, kinds);
  }
  if (cmd == "write" && argc == 4) return write_sheet(argv[2], argv[3], sheetText);
  return usage();
}

// kvrc: the resource compiler of the language libraries. Reads the resource
// folders of one language (strings.txt, menus.txt, accels.txt, korvane.po,
// lm_sl.po, dialogs/, bitmaps/ (ID.png, or ID-SIZE.png for a bitmap in another size,
// known by the name "ID-SIZE"), icons/, cursors/) and writes a C++ source that holds
// them as one block (layout in fc/fc_resfmt.h) behind `lm_res_blob`.
// Folders named first win when two hold the same resource.
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "fc/fc_resfmt.h"
#include "kv_version.h"
#include "xlib/x_atomic.h"
#include "xlib/x_file.h"
#include "xlib/x_reason.h"

namespace fs = std::filesystem;

namespace {

struct Res {
  uint32_t type;
  uint32_t id;
  std::string name;
  std::string data;
};
using Key = std::tuple<uint32_t, uint32_t, std::string>;

std::map<Key, Res> g_res;
int g_errors = 0;

void error(const fs::path& file, int line, const std::string& what) {
  std::fprintf(stderr, "%s:%d: %s\n", file.string().c_str(), line, what.c_str());
  ++g_errors;
}

bool read_file(const fs::path& p, std::string* out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return true;
}

void add(uint32_t type, uint32_t id, const std::string& name, std::string data) {
  Key k{type, id, name};
  if (g_res.count(k)) return;  // an earlier folder holds it already
  g_res[k] = Res{type, id, name, std::move(data)};
}

bool parse_id(const std::string& s, uint32_t* id) {
  if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return false;
  *id = uint32_t(std::stoul(s));
  return true;
}

// strings.txt: "ID<TAB>TEXT" with the escapes \n \t \\ ; # lines and blank lines skipped.
void strings_file(const fs::path& p, std::set<uint32_t>* seen) {
  std::string all;
  if (!read_file(p, &all)) return;
  std::istringstream in(all);
  std::string line;
  int no = 0;
  while (std::getline(in, line)) {
    ++no;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    size_t tab = line.find('\t');
    uint32_t id;
    if (tab == std::string::npos || !parse_id(line.substr(0, tab), &id)) {
      error(p, no, "expected ID<TAB>TEXT");
      continue;
    }
    if (!seen->insert(id).second) {
      error(p, no, "string " + std::to_string(id) + " defined twice");
      continue;
    }
    std::string text;
    for (size_t i = tab + 1; i < line.size(); ++i) {
      char c = line[i];
      if (c != '\\') {
        text.push_back(c);
        continue;
      }
      char n = i + 1 < line.size() ? line[++i] : 0;
      if (n == 'n') text.push_back('\n');
      else if (n == 't') text.push_back('\t');
      else if (n == '\\') text.push_back('\\');
      else error(p, no, "unknown escape");
    }
    add(kvres::STRING, id, "", text);
  }
}

// menus.txt and accels.txt: blocks "KEYWORD id-or-name" ... "END" at nesting 0.
void block_file(const fs::path& p, const std::string& keyword, uint32_t type) {
  std::string all;
  if (!read_file(p, &all)) return;
  std::istringstream in(all);
  std::string line, body, name;
  uint32_t id = 0;
  int depth = 0, no = 0, start = 0;
  bool inside = false;
  while (std::getline(in, line)) {
    ++no;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string t = line.substr(std::min(line.size(), line.find_first_not_of(" \t")));
    if (!inside) {
      if (t.empty() || t[0] == '#') continue;
      if (t.rfind(keyword + " ", 0) != 0) {
        error(p, no, "expected " + keyword);
        continue;
      }
      std::string key = t.substr(keyword.size() + 1);
      key.erase(key.find_last_not_of(" \t") + 1);
      name.clear();
      if (!parse_id(key, &id)) {
        id = 0;
        name = key;
      }
      inside = true;
      depth = 0;
      start = no;
      body.clear();
      continue;
    }
    body += line + "\n";
    if (t == "BEGIN") ++depth;
    if (t == "END" && --depth == 0) {
      add(type, id, name, body);
      inside = false;
    }
  }
  if (inside) error(p, start, keyword + " block without its END");
}

void folder_of_files(const fs::path& dir, uint32_t type, const std::string& ext, bool cursor) {
  if (!fs::is_directory(dir)) return;
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file() && e.path().extension() == ext) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files) {
    std::string stem = f.stem().string();
    uint32_t id, hx = 0, hy = 0;
    std::string data, name;
    if (cursor) {
      size_t a = stem.find('-'), b = stem.rfind('-');
      if (a == std::string::npos || a == b || !parse_id(stem.substr(0, a), &id) ||
          !parse_id(stem.substr(a + 1, b - a - 1), &hx) || !parse_id(stem.substr(b + 1), &hy) || hx > 255 ||
          hy > 255) {
        error(f, 0, "cursor files are named ID-HOTX-HOTY.png");
        continue;
      }
      data = {char(hx), 0, char(hy), 0};
    } else if (!parse_id(stem, &id)) {
      // A bitmap in another size: "ID-SIZE.png", known by its name.
      const size_t dash = stem.find('-');
      uint32_t a, b;
      if (type != kvres::BITMAP || dash == std::string::npos || !parse_id(stem.substr(0, dash), &a) ||
          !parse_id(stem.substr(dash + 1), &b)) {
        error(f, 0, type == kvres::BITMAP ? "file name must be the resource id or ID-SIZE"
                                          : "file name must be the resource id");
        continue;
      }
      name = stem;
      id = 0;
    }
    std::string bytes;
    if (!read_file(f, &bytes)) {
      error(f, 0, "cannot read");
      continue;
    }
    add(type, id, name, data + bytes);
  }
}

void folder(const fs::path& dir) {
  std::set<uint32_t> seen;
  strings_file(dir / "strings.txt", &seen);
  block_file(dir / "menus.txt", "MENU", kvres::MENU);
  block_file(dir / "accels.txt", "ACCELERATORS", kvres::ACCELERATOR);
  // The program's own text domain and the interpreter's.
  for (const char* domain : {"korvane", "lm_sl"}) {
    std::string po;
    if (read_file(dir / (std::string(domain) + ".po"), &po)) add(kvres::TEXT_DOMAIN, 0, domain, po);
  }
  folder_of_files(dir / "dialogs", kvres::DIALOG, ".ui", false);
  folder_of_files(dir / "bitmaps", kvres::BITMAP, ".png", false);
  folder_of_files(dir / "icons", kvres::ICON, ".png", false);
  folder_of_files(dir / "cursors", kvres::CURSOR, ".png", true);
}

// A refusal of the file written, with the system's reason; status 1.
int said(x_error* why) {
  std::fprintf(stderr, "kvrc: %s\n", x_error_get_message(why));
  x_error_free(why);
  return 1;
}

void put_u32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (8 * i));
}

}  // namespace

int main(int argc, char** argv) {
  x_ignore_file_size_signal();
  x_atomic_end_on_signals();
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) return std::printf("kvrc (Korvane) %s\n", KV_VERSION), 0;
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::printf("usage: kvrc OUT.cpp FOLDER...\n"
                "  packs the strings, menus, dialogs and pictures of the folders into OUT.cpp\n");
    return 0;
  }
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] == '-' && argv[i][1]) {
      std::fprintf(stderr, "kvrc: unknown option %s\nusage: kvrc OUT.cpp FOLDER...\n", argv[i]);
      return 2;
    }
  if (argc < 3) {
    std::fprintf(stderr, "usage: kvrc OUT.cpp FOLDER...\n");
    return 2;
  }
  // The folders read must be folders, and the file written is only ever
  // a regular file: a FIFO or a device under its name is left alone.
  for (int i = 2; i < argc; ++i) {
    struct stat st;
    // A folder that is not there would give a block without its texts.
    if (stat(argv[i], &st) != 0) {
      std::fprintf(stderr, "kvrc: %s: %s\n", argv[i], x_reason(errno));
      return 1;
    }
    if (!S_ISDIR(st.st_mode)) {
      std::fprintf(stderr, "kvrc: %s is no folder\n", argv[i]);
      return 1;
    }
  }
  // The file written is asked as every writer asks it, before anything is
  // read: only a regular file is replaced (a FIFO or a device under its
  // name is left alone), and one its user may not write is refused.
  x_error* why = nullptr;
  if (!x_atomic_may_replace(argv[1], &why)) return said(why);
  for (int i = 2; i < argc; ++i) folder(argv[i]);
  if (g_errors) return 1;

  // The block: header, index, then names and data, each followed by a NUL.
  std::string blob(12 + 20 * g_res.size(), '\0');
  blob.replace(0, 4, "KVRS");
  put_u32(blob, 4, kvres::KVRES_FORMAT_VERSION);
  put_u32(blob, 8, uint32_t(g_res.size()));
  size_t i = 0;
  for (const auto& [key, r] : g_res) {
    size_t e = 12 + 20 * i++;
    put_u32(blob, e, r.type);
    put_u32(blob, e + 4, r.id);
    if (!r.name.empty()) {
      put_u32(blob, e + 8, uint32_t(blob.size()));
      blob += r.name;
      blob.push_back('\0');
    }
    put_u32(blob, e + 12, uint32_t(blob.size()));
    put_u32(blob, e + 16, uint32_t(r.data.size()));
    blob += r.data;
    blob.push_back('\0');
  }
  kvres::Block check;
  if (!check.open(reinterpret_cast<const unsigned char*>(blob.data()), blob.size())) {
    std::fprintf(stderr, "kvrc: the block does not read back\n");
    return 1;
  }

  // Through the writer every tool uses: a fresh temporary file beside the
  // target, renamed over it once whole (a link stays a link, mode and owner
  // are kept); ended by a signal, the temporary file goes with the program.
  x_atomic_file* out = x_atomic_open(argv[1], &why);
  if (!out) return said(why);
  std::string text;
  char head[256];
  std::snprintf(head, sizeof head,
                "// Generated by kvrc from the resource folders; do not edit.\n"
                "#include <cstddef>\n\n"
                "alignas(8) static const unsigned char kBlob[%zu] = {",
                blob.size());
  text = head;
  for (size_t k = 0; k < blob.size(); ++k) {
    if (k % 24 == 0) text += '\n';
    char num[8];
    const auto r = std::to_chars(num, num + sizeof num, unsigned(static_cast<unsigned char>(blob[k])));
    text.append(num, r.ptr);
    text += ',';
    if (text.size() >= (1u << 20)) {
      x_atomic_write(out, text.data(), text.size());  // a failure is reported by the commit
      text.clear();
    }
  }
  text +=
      "\n};\n\n"
      "extern \"C\" __attribute__((visibility(\"default\"))) const unsigned char* lm_res_blob(size_t* size) {\n"
      "  *size = sizeof kBlob;\n"
      "  return kBlob;\n"
      "}\n";
  x_atomic_write(out, text.data(), text.size());
  if (!x_atomic_commit(out, &why)) return said(why);
  return 0;
}

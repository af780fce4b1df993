// cfbtool: lists, extracts and builds compound files.
//   cfbtool list FILE                      one element per line: path size [class id];
//                                          the root is "/", storages end in "/"
//   cfbtool extract FILE PATH OUT          writes one stream's bytes to OUT
//   cfbtool create --sector 512|4096 FOLDER FILE
//                                          folders become storages, files streams
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "storage/cfb.h"

namespace fs = std::filesystem;
using namespace stg;

namespace {

constexpr uint32_t kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;
constexpr uint32_t kNew = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

int fail(const std::string& what, Result r) {
  std::fprintf(stderr, "cfbtool: %s: %s\n", what.c_str(), result_text(r));
  return 1;
}

Result list(Storage& s, const std::string& prefix) {
  std::vector<StatStg> elems;
  if (Result r = s.enum_elements(&elems); r != S_OK) return r;
  for (auto& e : elems) {
    std::string path = prefix + e.name;
    if (e.type == STGTY_STORAGE) path += "/";
    std::printf("%s %llu", path.c_str(), (unsigned long long)e.size);
    if (!e.clsid.is_null()) std::printf(" %s", e.clsid.text().c_str());
    std::printf("\n");
    if (e.type != STGTY_STORAGE) continue;
    StoragePtr sub;
    if (Result r = s.open_storage(e.name, kRead, &sub); r != S_OK) return r;
    if (Result r = list(*sub, path); r != S_OK) return r;
  }
  return S_OK;
}

Result extract(StoragePtr s, const std::string& path, const std::string& out) {
  size_t start = 0;
  for (;;) {
    size_t slash = path.find('/', start);
    std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (slash == std::string::npos) {
      StreamPtr st;
      if (Result r = s->open_stream(part, kRead, &st); r != S_OK) return r;
      std::ofstream f(out, std::ios::binary);
      std::vector<char> buf(1 << 16);
      for (;;) {
        uint32_t got = 0;
        if (Result r = st->read(buf.data(), uint32_t(buf.size()), &got); r != S_OK) return r;
        if (got == 0) break;
        f.write(buf.data(), got);
      }
      return f.good() ? S_OK : STG_E_WRITEFAULT;
    }
    StoragePtr sub;
    if (Result r = s->open_storage(part, kRead, &sub); r != S_OK) return r;
    s = sub;
    start = slash + 1;
  }
}

Result build(Storage& s, const fs::path& dir) {
  std::vector<fs::path> entries;
  for (auto& e : fs::directory_iterator(dir)) entries.push_back(e.path());
  for (auto& p : entries) {
    std::string name = p.filename().string();
    if (fs::is_directory(p)) {
      StoragePtr sub;
      if (Result r = s.create_storage(name, kNew, &sub); r != S_OK) return r;
      if (Result r = build(*sub, p); r != S_OK) return r;
      continue;
    }
    StreamPtr st;
    if (Result r = s.create_stream(name, kNew, &st); r != S_OK) return r;
    std::ifstream f(p, std::ios::binary);
    std::vector<char> buf(1 << 16);
    while (f) {
      f.read(buf.data(), std::streamsize(buf.size()));
      if (f.gcount() <= 0) break;
      if (Result r = st->write(buf.data(), uint32_t(f.gcount()), nullptr); r != S_OK) return r;
    }
  }
  return S_OK;
}

int usage() {
  std::fprintf(stderr,
               "usage: cfbtool list FILE\n"
               "       cfbtool extract FILE PATH OUT\n"
               "       cfbtool create --sector 512|4096 FOLDER FILE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  std::string cmd = argv[1];
  if (cmd == "list" && argc == 3) {
    StoragePtr root;
    if (Result r = open_file(argv[2], kRead, &root); r != S_OK) return fail(argv[2], r);
    // The root first, as "/", with the class id that marks the document kind.
    StatStg st;
    root->stat(&st);
    std::printf("/ 0");
    if (!st.clsid.is_null()) std::printf(" %s", st.clsid.text().c_str());
    std::printf("\n");
    if (Result r = list(*root, ""); r != S_OK) return fail(argv[2], r);
    return 0;
  }
  if (cmd == "extract" && argc == 5) {
    StoragePtr root;
    if (Result r = open_file(argv[2], kRead, &root); r != S_OK) return fail(argv[2], r);
    if (Result r = extract(root, argv[3], argv[4]); r != S_OK) return fail(argv[3], r);
    return 0;
  }
  if (cmd == "create" && argc == 6 && std::strcmp(argv[2], "--sector") == 0) {
    uint32_t sector = uint32_t(std::atoi(argv[3]));
    if (sector != 512 && sector != 4096) return usage();
    if (!fs::is_directory(argv[4])) {
      std::fprintf(stderr, "cfbtool: %s: not a folder\n", argv[4]);
      return 1;
    }
    StoragePtr root;
    uint32_t mode = kNew | STGM_TRANSACTED;
    if (Result r = create_file(argv[5], mode, sector, &root); r != S_OK) return fail(argv[5], r);
    if (Result r = build(*root, argv[4]); r != S_OK) return fail(argv[4], r);
    if (Result r = root->commit(); r != S_OK) return fail(argv[5], r);
    return 0;
  }
  return usage();
}

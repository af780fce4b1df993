// cfbtool: lists, extracts and builds compound files.
//   cfbtool list FILE                      one element per line: path size [class id];
//                                          the root is "/", storages end in "/"
//   cfbtool extract FILE PATH OUT          writes one stream's bytes to OUT
//   cfbtool create --sector 512|4096 FOLDER FILE
//                                          folders become storages, files streams
#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "storage/cfb.h"
#include "xlib/x_atomic.h"
#include "xlib/x_file.h"
#include "xlib/x_regular.h"
#include "kv_version.h"

namespace fs = std::filesystem;
using namespace stg;

namespace {

constexpr uint32_t kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;
constexpr uint32_t kNew = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

int fail(const std::string& what, Result r) {
  std::fprintf(stderr, "cfbtool: %s: %s\n", what.c_str(), result_text(r));
  return 1;
}

// Reports a failed write of an output file (the path and the system's
// reason) and answers with a result that main does not report again.
constexpr Result kReported = STG_E_WRITEFAULT;
Result write_failed(x_error* why) {
  std::fprintf(stderr, "cfbtool: %s\n", why ? x_error_get_message(why) : "out of memory");
  x_error_free(why);
  return kReported;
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
      // OUT is written whole or not at all; a failure says why, once.
      x_error* why = nullptr;
      x_atomic_file* f = x_atomic_open(out.c_str(), &why);
      if (!f) return write_failed(why);
      std::vector<char> buf(1 << 16);
      for (;;) {
        uint32_t got = 0;
        if (Result r = st->read(buf.data(), uint32_t(buf.size()), &got); r != S_OK) {
          x_atomic_abort(f);
          return r;
        }
        if (got == 0) break;
        x_atomic_write(f, buf.data(), got);
      }
      return x_atomic_commit(f, &why) ? S_OK : write_failed(why);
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

const char kUsage[] =
    "usage: cfbtool list FILE\n"
    "       cfbtool extract FILE PATH OUT\n"
    "       cfbtool create --sector 512|4096 FOLDER FILE\n"
    "  -h, --help     this text\n"
    "  -V, --version  the version\n";

int usage(const char* why = nullptr) {
  if (why) std::fprintf(stderr, "cfbtool: %s\n", why);
  std::fprintf(stderr, "%s", kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  x_ignore_file_size_signal();
  // Ended by SIGTERM, SIGINT or SIGHUP, the file being written goes with it.
  x_atomic_end_on_signals();
  static const option longs[] = {{"help", no_argument, nullptr, 'h'},
                                 {"version", no_argument, nullptr, 'V'},
                                 {"sector", required_argument, nullptr, 's'},
                                 {nullptr, 0, nullptr, 0}};
  opterr = 0;
  uint32_t sector = 0;
  // Options may stand anywhere; only create takes one (--sector).
  for (int c; (c = getopt_long(argc, argv, ":hVs:", longs, nullptr)) != -1;) {
    switch (c) {
      case 'h':
        std::printf("%s", kUsage);
        return 0;
      case 'V':
        std::printf("cfbtool (Korvane) %s\n", KV_VERSION);
        return 0;
      case 's':
        sector = uint32_t(std::strtoul(optarg, nullptr, 10));
        if (sector != 512 && sector != 4096) return usage("--sector must be 512 or 4096");
        break;
      case ':': return usage((std::string(argv[optind - 1]) + " needs a value").c_str());
      default: return usage((std::string("unknown option ") + argv[optind - 1]).c_str());
    }
  }
  std::vector<std::string> args(argv + optind, argv + argc);
  if (args.empty()) return usage();
  for (const std::string& a : args)
    if (a.empty()) return usage("a path is empty");
  const std::string& cmd = args[0];
  if (sector && cmd != "create") return usage("--sector belongs to create");
  // A document read must be a regular file (a FIFO would wait for a
  // writer); one made is refused where the other writers refuse it.
  x_error* refused = nullptr;
  if ((cmd == "list" || cmd == "extract") && args.size() >= 2 && !x_is_regular_file(args[1].c_str(), &refused) &&
      (x_error_get_code(refused) == EINVAL || x_error_get_code(refused) == EISDIR)) {
    std::fprintf(stderr, "cfbtool: %s\n", x_error_get_message(refused));
    x_error_free(refused);
    return 1;
  }
  x_error_free(refused);
  refused = nullptr;
  if (cmd == "create" && args.size() == 3 && !x_atomic_may_replace(args[2].c_str(), &refused)) {
    std::fprintf(stderr, "cfbtool: %s\n", x_error_get_message(refused));
    x_error_free(refused);
    return 1;
  }
  if (cmd == "list" && args.size() == 2) {
    StoragePtr root;
    if (Result r = open_file(args[1], kRead, &root); r != S_OK) return fail(args[1], r);
    // The root first, as "/", with the class id that marks the document kind.
    StatStg st;
    root->stat(&st);
    std::printf("/ 0");
    if (!st.clsid.is_null()) std::printf(" %s", st.clsid.text().c_str());
    std::printf("\n");
    if (Result r = list(*root, ""); r != S_OK) return fail(args[1], r);
    return 0;
  }
  if (cmd == "extract" && args.size() == 4) {
    StoragePtr root;
    if (Result r = open_file(args[1], kRead, &root); r != S_OK) return fail(args[1], r);
    Result r = extract(root, args[2], args[3]);
    if (r == kReported) return 1;
    if (r != S_OK) return fail(args[2], r);
    return 0;
  }
  if (cmd == "create" && args.size() == 3 && sector) {
    if (!fs::is_directory(args[1])) {
      std::fprintf(stderr, "cfbtool: %s: not a folder\n", args[1].c_str());
      return 1;
    }
    StoragePtr root;
    uint32_t mode = kNew | STGM_TRANSACTED;
    if (Result r = create_file(args[2], mode, sector, &root); r != S_OK) return fail(args[2], r);
    // Streams are written to the new document as they are read: a failure
    // here is one of writing FILE.
    if (Result r = build(*root, args[1]); r != S_OK) return fail(args[2], r);
    if (Result r = root->commit(); r != S_OK) return fail(args[2], r);
    return 0;
  }
  return usage();
}

/*
 * Opens a document, saves it, opens and saves the result again, and lists the streams and storages
 * in which neighbouring files of that chain differ. The longer Differences drives it: OpenAndSave
 * makes the two copies, ReadElements flattens a compound file into a map through Walk and
 * ReadStream, and CompareFiles matches two maps by path, leaving the bytes to Compare. A failure
 * comes back as false with a message, while a difference only adds to the list, so callers must
 * look at both.
 */
#include "resave_check.h"

#include <cstdio>
#include <map>

#include "model/doc_sniff.h"
#include "storage/cfb.h"
#include "zd_doc/summary_info.h"
#include "zd_doc/zd_doc.h"

namespace resave_check {

namespace {

// Every stream of a file by its path ("Page 0", "ObjectPool/_1/Ole"), and
// every storage by its path with a trailing "/" (its class id as content).
using Elements = std::map<std::string, std::string>;

// On failure *out may hold part of the stream.
bool ReadStream(stg::Storage& parent, const std::string& name, std::string* out) {
  stg::StreamPtr s;
  if (!stg::succeeded(parent.open_stream(name, stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, &s))) return false;
  out->clear();
  char buf[65536];
  for (;;) {
    uint32_t got = 0;
    if (!stg::succeeded(s->read(buf, sizeof buf, &got))) return false;
    out->append(buf, got);
    // A short read marks the end. A stream of exactly 65536 bytes takes a second read, which gets
    // 0 and appends nothing.
    if (got < sizeof buf) return true;
  }
}

// Recurses into storages, depth first, with the path so far as the prefix. It stops at the first
// element that cannot be read and leaves *out incomplete.
bool Walk(stg::Storage& storage, const std::string& prefix, Elements* out) {
  std::vector<stg::StatStg> elements;
  if (!stg::succeeded(storage.enum_elements(&elements))) return false;
  for (const stg::StatStg& e : elements) {
    const std::string path = prefix + e.name;
    if (e.type == stg::STGTY_STORAGE) {
      (*out)[path + "/"] = std::string(reinterpret_cast<const char*>(e.clsid.bytes), sizeof e.clsid.bytes);
      stg::StoragePtr sub;
      if (!stg::succeeded(storage.open_storage(e.name, stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, &sub)) ||
          !Walk(*sub, path + "/", out))
        return false;
    } else if (!ReadStream(storage, e.name, &(*out)[path])) {
      return false;
    }
  }
  return true;
}

bool ReadElements(const std::string& path, Elements* out, std::string* error) {
  stg::StoragePtr root;
  if (!stg::succeeded(stg::open_file(path, stg::STGM_READ | stg::STGM_SHARE_DENY_WRITE, &root)) ||
      !Walk(*root, "", out)) {
    *error = path + ": its streams cannot be read";
    return false;
  }
  // They change with every save (see the header).
  out->erase(kSummaryStreamName);
  // The keys carry no prefix, so only streams of the root are dropped; one of the same name inside
  // a storage is still compared.
  out->erase("Contents.bak");
  return true;
}

// Taking an unsigned char keeps bytes from 0x80 up at two digits, which fit the buffer with the
// terminator.
std::string Hex(unsigned char c) {
  char b[4];
  std::snprintf(b, sizeof b, "%02x", c);
  return b;
}

// Empty means equal. Only the common length is compared byte by byte: "abc" against "abX1" gives
// "3 bytes, now 4; 1 bytes differ, the first at 0x2 (63, now 58)", the added byte showing in the
// sizes alone.
std::string Compare(const std::string& a, const std::string& b) {
  size_t differing = 0, first = std::string::npos;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i]) {
      if (first == std::string::npos) first = i;
      ++differing;
    }
  if (a.size() == b.size() && first == std::string::npos) return std::string();
  std::string out;
  if (a.size() != b.size())
    out = std::to_string(a.size()) + " bytes, now " + std::to_string(b.size());
  if (first != std::string::npos) {
    char at[32];
    std::snprintf(at, sizeof at, "0x%zx", first);
    if (!out.empty()) out += "; ";
    out += std::to_string(differing) + " bytes differ, the first at " + at + " (" +
           Hex(static_cast<unsigned char>(a[first])) + ", now " + Hex(static_cast<unsigned char>(b[first])) + ")";
  }
  return out;
}

bool OpenAndSave(const std::string& from, const std::string& to, const std::string& password, std::string* error) {
  CZdxDoc doc;
  doc.m_showReports = false;
  // The password must be set before the open that needs it.
  if (!password.empty()) doc.SetOpenPassword(password);
  if (!doc.OnOpenDocument(from)) {
    *error = from + ": does not open: " + doc.LastError();
    return false;
  }
  // Every page read, so that the save writes each from what was read
  // rather than copying its stream.
  for (int i = 0; i < doc.GetPageCount(); ++i)
    if (!doc.LoadPage(i)) {
      *error = from + ": page " + std::to_string(i + 1) + " does not read";
      return false;
    }
  if (!doc.DoSave(to, true, 0)) {
    *error = from + ": cannot be saved as " + to + ": " + doc.LastError();
    return false;
  }
  return true;
}

void CompareFiles(const Elements& a, const Elements& b, const std::string& first, const std::string& second,
                  std::vector<std::string>* differences) {
  for (const auto& [name, bytes] : a) {
    auto it = b.find(name);
    if (it == b.end()) {
      differences->push_back(name + ": only in the " + first + " file");
      continue;
    }
    const std::string how = Compare(bytes, it->second);
    if (!how.empty()) differences->push_back(name + ": " + how + " (the " + first + " file against the " + second + ")");
  }
  // The first loop covered the names both files have, so this one looks only for names new in b.
  for (const auto& [name, bytes] : b)
    if (!a.count(name)) differences->push_back(name + ": only in the " + second + " file");
}

}  // namespace

bool Differences(const std::string& path, const std::string& dir, std::vector<std::string>* differences,
                 std::string* error) {
  return Differences(path, std::string(), dir, differences, error);
}

bool Differences(const std::string& path, const std::string& password, const std::string& dir,
                 std::vector<std::string>* differences, std::string* error) {
  differences->clear();
  const std::string second = dir + "/second.zdx", third = dir + "/third.zdx";
  std::remove(second.c_str());
  std::remove(third.c_str());
  // A document of an earlier version is converted by its first save: the
  // first file is of another form (a 202 document is not even a compound
  // file), so only the saves after the conversion are compared.
  const int version = SniffDocumentVersion(path, nullptr);
  // A version of 0 or below does not count as converted; the open then decides whether the file is
  // usable.
  const bool converted = version > 0 && version < kDocumentVersion;
  Elements first, a, b;
  // The order matters: the third file is made from the second, and the chain stops at the first
  // failure, so *error keeps that step's message.
  const bool ok = OpenAndSave(path, second, password, error) && OpenAndSave(second, third, password, error) &&
                  (converted || ReadElements(path, &first, error)) && ReadElements(second, &a, error) &&
                  ReadElements(third, &b, error);
  // Removed before ok is tested, so that a failed run leaves no copies behind either.
  std::remove(second.c_str());
  std::remove(third.c_str());
  if (!ok) return false;
  if (!converted) CompareFiles(first, a, "first", "second", differences);
  CompareFiles(a, b, "second", "third", differences);
  return true;
}

}  // namespace resave_check

#include "named_streams.h"

#include <map>
#include <set>

#include "blocks/picture_block.h"
#include "diagram/dataset.h"
#include "lm_data/xy.h"
#include "lm_data/xy_streams.h"
#include "kvstore/kv_map.h"
#include "model/maplist.h"
#include "model/doc_page.h"
#include "obj/objreg.h"
#include "storage/cfb.h"
#include "zd_doc/summary_info.h"
#include "zd_doc/zd_doc.h"

namespace named_streams {

namespace {

std::string Narrow(const char16_t* s) {
  std::string out;
  for (; *s; ++s) out.push_back(char(*s));
  return out;
}

// Every object of one script type that is alive now (those of the document
// just read: the check runs in a process of its own or before others).
template <class F>
void EachObject(int type, F f) {
  for (int h = objreg_next_handle(type, 0); h > 0; h = objreg_next_handle(type, h))
    if (void* p = objreg_lookup(h)) f(p);
}

}  // namespace

bool Unnamed(const std::string& path, std::vector<std::string>* unnamed, std::string* error) {
  return Unnamed(path, std::string(), unnamed, error);
}

bool Unnamed(const std::string& path, const std::string& password, std::vector<std::string>* unnamed,
             std::string* error) {
  unnamed->clear();
  CZdxDoc doc;
  doc.m_showReports = false;
  if (!password.empty()) doc.SetOpenPassword(password);
  if (!doc.OnOpenDocument(path)) {
    const std::string& why = doc.LastError();
    *error = why.empty() ? path + ": does not open" : why.find(path) == std::string::npos ? path + ": " + why : why;
    return false;
  }
  std::set<std::string> named = {"Contents", "Contents.bak", kSummaryStreamName};
  for (int i = 0; i < doc.GetPageCount(); ++i) {
    if (!doc.LoadPage(i)) {
      *error = path + ": page " + std::to_string(i + 1) + " does not read";
      return false;
    }
    named.insert("Page " + std::to_string(unsigned(doc.Entry(i).stream)));
  }
  // The handles of datasets and pictures are those of their base objects.
  // Only the objects of this document count: the check may run beside
  // other documents (a script's, after its save).
  std::map<std::string, uint64_t> lengths;
  EachObject(OBJ_XYDATASET, [&](void* p) {
    auto* xy = dynamic_cast<diagram::CXYDataSet*>(static_cast<diagram::CDataSet*>(p));
    if (!xy || !xy->LibraryHandle() || !xy->GetPage() || xy->GetPage()->GetDocument() != &doc) return;
    for (int32_t set = 0; set <= 1; ++set) {
      char16_t x[32] = {}, y[32] = {};
      if (!XY_GetStreamNames(xy->LibraryHandle(), x, y, set)) continue;
      if (x[0]) named.insert(Narrow(x));
      if (y[0]) named.insert(Narrow(y));
    }
    XY_StreamLengths(xy->LibraryHandle(), doc.GetRootStorage(), &lengths);
  });
  EachObject(OBJ_OLEITEM, [&](void* p) {
    auto* picture = static_cast<CMetaBlock*>(p);
    if (picture->GetDocument() != &doc) return;
    // A picture linked to its file alone is read from that file: a stream
    // its number names would be left over.
    if (picture->m_streamNumber >= 0 && picture->m_mode != PICTURE_LINKED)
      named.insert("Img " + std::to_string(picture->m_streamNumber));
  });
  // Named maps, of objects of every kind and of the document: each read
  // with its object has a script handle, and its record the document.
  EachObject(OBJ_MAP, [&](void* p) {
    auto* map = static_cast<KvMap*>(p);
    auto* info = map->hooks ? dynamic_cast<CMapInfo*>(map->hooks) : nullptr;
    if (info && info->document == &doc && info->stream) named.insert("Map " + std::to_string(info->stream));
  });
  stg::StoragePtr root;
  std::vector<stg::StatStg> elements;
  if (!stg::succeeded(stg::open_file(path, stg::STGM_READ | stg::STGM_PRIORITY, &root)) ||
      !stg::succeeded(root->enum_elements(&elements))) {
    *error = path + ": its streams cannot be listed";
    return false;
  }
  for (const stg::StatStg& e : elements) {
    if (named.count(e.name)) {
      // A data stream holds its header and the points its datasets hold,
      // nothing past them.
      auto it = lengths.find(e.name);
      if (e.type == stg::STGTY_STREAM && it != lengths.end() && it->second != 0 && e.size > it->second)
        unnamed->push_back(e.name + " past its points (" + std::to_string(e.size) + " bytes, " +
                           std::to_string(it->second) + " named)");
      continue;
    }
    // Storages are embedded items, copied byte for byte with the pages that
    // hold them and never read.
    if (e.type == stg::STGTY_STORAGE) continue;
    unnamed->push_back(e.name);
  }
  return true;
}

}  // namespace named_streams

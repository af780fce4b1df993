// Database files of any bytes through the client: link, log in as "f"
// (password "f"), walk every level and load the records. A damaged file
// gives PDSI_Exception, never a crash or a huge allocation.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "pdsi/pdsidll31.h"

namespace {

// The folder is made once per process, when the static is first initialised, and each later input
// overwrites the same file in it. If mkdtemp fails, /tmp itself is used.
std::string folder() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/pdsi_db_fuzz_XXXXXX";
    return std::string(mkdtemp(tmpl) ? tmpl : "/tmp");
  }();
  return dir;
}

template <class T>
void walk(PDSI_DBManager& m, const PDSI_Id* parent, void (*each)(T&)) {
  T o;
  o.Create(m);
  if (parent) o.QueryFrom(*parent);
  o.Load(1);
  long n = 0, fields = 0;
  o.DataGetCount(n);
  o.DataGetMax(fields);
  // Stopping at 50 rows keeps an input with a very long table from slowing the run.
  for (long i = 0; i < n && i < 50; ++i) {
    o.DataPos(i);
    PDSI_String s;
    o.DataGet_Name(s);
    for (long f = 0; f < fields; ++f) {
      PDSI_Variant v;
      o.DataGet(f, v);
      // Reading as text works for a variant of any type, so each cell goes through a conversion
      // without needing to know what it holds.
      v.Get(PDSI_TEXT, s);
    }
    if (each) each(o);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = folder() + "/testbed1.sqlite";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  PDSI_DBManager m;
  try {
    m.Connect(PDSI_String(folder().c_str()), 1, PDSI_String("fuzz"), PDSI_String("f"), PDSI_String("f"),
              PDSI_String(""));
    walk<PDSI_TestSeries>(m, nullptr, nullptr);
    walk<PDSI_Test>(m, nullptr, nullptr);
    walk<PDSI_Measurement>(m, nullptr, nullptr);
    walk<PDSI_MeasurementQuantity>(m, nullptr, nullptr);
  } catch (const PDSI_Exception&) {
  }
  // The keys 1 to 3 are simply tried. A failed Connect leaves the manager unlinked and skips the
  // loop, while an exception in a walk leaves it linked, so the records still get their turn.
  for (long key = 1; key <= 3 && m.linked(); ++key) {
    // The try sits inside the loop so that a damaged record does not keep the next key from being
    // read.
    try {
      PDSI_DataRecord r;
      r.Create(m);
      PDSI_Id id;
      id.Set(PDSI_KIND_DATARECORD, key, 0, 0);
      r.QueryFrom(id);
      r.Load(1);
      long pmats = 0, rows = 0, attrs = 0;
      r.TableGetPMatCount(pmats);
      for (long p = 0; p < pmats && p < 4; ++p) {
        r.TableSetPMat(p);
        r.DataGetCount(rows);
        r.AttrGetCount(attrs);
        for (r.DataFirst(); !([&] { bool e; r.DataIsEOF(e); return e; })(); r.DataNext())
          for (long k = 0; k < attrs; ++k) {
            PDSI_Variant v;
            r.DataGet(k, v);
            double d;
            // Reading text, a blob or an empty value as a double throws, which would end this
            // record before its other cells were read.
            if (v.type() != PDSI_TEXT && v.type() != PDSI_BLOB && v.type() != PDSI_EMPTY) v.Get(PDSI_DOUBLE, d);
          }
      }
    } catch (const PDSI_Exception&) {
    }
  }
  return 0;
}

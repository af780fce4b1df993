// Fuzz target of the XY dataset's storage record: the bytes are loaded as
// XY_NewSerialize loads a document's block, with a storage that holds a small
// pair of data streams ("Data 1", "Data 2"). Any input must end in an archive
// exception or a loaded dataset that reads, ranges, draws, answers picks and
// stores cleanly, whatever drawn range, handles and counts the record claims.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "lm_data/xy.h"
#include "xlib/x_mem.h"

namespace {

stg::StoragePtr make_storage() {
  char dir[] = "/tmp/xy-fuzz-XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  const std::string path = std::string(dir) + "/seed.zdx";
  stg::StoragePtr root;
  if (stg::create_file(path, stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, 512, &root) !=
      stg::S_OK)
    std::abort();
  const double x[] = {0, 1, 2, 4}, y[] = {0, 5, -1, 3};
  DATASETHANDLE h = XY_CreateLink(x, y, 3, root.get(), 1, 2, DS_FLOAT64, 0);
  XY_Destroy(h, 0);
  root->commit();
  root.reset();
  stg::StoragePtr mem;
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
    std::fclose(f);
  }
  unlink(path.c_str());
  rmdir(dir);
  if (stg::open_memory(bytes.data(), bytes.size(), &mem) != stg::S_OK) std::abort();
  return mem;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static stg::StoragePtr storage = make_storage();
  DATASETHANDLE h = 0;
  void* block = const_cast<uint8_t*>(data);
  uint32_t len = uint32_t(size);
  try {
    if (!XY_NewSerialize(&h, &block, &len, storage.get())) return 0;
  } catch (const fc::CArchiveException&) {
    return 0;
  }
  double a, b, xs[17], ys[17];
  for (int sel : {0, 1, -1}) {
    int32_t n = XY_GetNPoints(h, nullptr, sel);
    XY_GetXRange(h, &a, &b, sel);
    XY_GetYRange(h, &a, &b, sel);
    if (n > 0) XY_GetData(h, xs, ys, 1, n < 16 ? n : 16, sel);
  }
  // Drawn and picked as a diagram would, with the record's cached range.
  static GdiRecordDC* dc = [] {
    auto* d = new GdiRecordDC(400, 300, 96);
    d->SetMapMode(GDI_MM_ANISOTROPIC);
    d->SetWindowExt(400, 300);
    d->SetViewportExt(400, -300);
    return d;
  }();
  HANDL gc = G_Create(dc, 0, 400, 300);
  G_SetViewport(gc, 0, 4, 0, 3);
  G_SetWindow(gc, -1, 5, -2, 6);
  G_SetTransformation(gc, 1);
  G_SetClip(gc, 0x0F);
  const int32_t passes[] = {DS_PLOT_SINGLE_PASS, DS_PLOT_LOGY | DS_PLOT_LOGX, DS_PLOT_POLAR};
  for (int32_t flags : passes) {
    XY_Plot(h, gc, flags, storage.get());
    XY_IsClicked(h, gc, 0, 1, 0, 1, flags);
    XY_DrawHandle(h, dc, gc, GdiRect{-2, 2, 3, -3}, flags);
  }
  a = 1.5;
  XY_GetCursorPos(h, &a, &b, 1);
  XY_FindPointInRect(h, -10, 10, -10, 10, &a, &b);
  G_Destroy(gc);
  dc->Clear();

  void* out = nullptr;
  uint32_t outLen = 0;
  XY_NewSerialize(&h, &out, &outLen, nullptr);
  x_free(out);
  XY_Destroy(h, 0);
  return 0;
}

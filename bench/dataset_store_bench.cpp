// Datasets in documents: one float32 dataset of N points (its y values in a
// "Data N" stream) copied as a clipboard archive with its stream inline and
// pasted into another document (the stream written anew); and the document
// saved to a new name (the stream copied) and opened again. Best of runs.
//   dataset_store_bench --points N --dir DIR
#include <QByteArray>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "diagram/dataset.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "fc/fc_file.h"
#include "lm_data/xy.h"
#include "diagram/clipboard.h"
#include "model/doc_page.h"
#include "storage/cfb.h"
#include "xlib/x_msgbox.h"
#include "zd_doc/zd_doc.h"

namespace {

// Minor page faults so far: what fresh memory costs, whatever the load.
long Faults() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int QuietBox(void*, int kind, int, const char*) { return kind == X_MB_QUESTION ? X_MB_ANSWER_NO : 0; }

// A document on a temporary file with one page and one diagram.
CLayer* NewDoc(CZdxDoc& doc) {
  doc.OnNewDocument();
  doc.ShowPage(doc.AddPage(doc.NewPageEntry(), true));
  if (!doc.MoveToTemporaryFile("")) return nullptr;
  auto* l = new CLayer();
  doc.GetCurrentPage()->GetLayerList()->AddLayer(l);
  return l;
}

}  // namespace

int main(int argc, char** argv) {
  long points = 10000000;
  std::string dir = "/tmp";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--points") == 0) points = std::atol(argv[i + 1]);
    else if (std::strcmp(argv[i], "--dir") == 0) dir = argv[i + 1];
  }
  x_message_box_set_handler(QuietBox);
  CZdxDoc src;
  CLayer* layer = NewDoc(src);
  if (!layer) return 1;
  {
    std::vector<double> y(size_t(points) + 1);
    for (long k = 1; k <= points; ++k) y[size_t(k)] = std::sin(k * 1e-3);
    auto* ds = new diagram::CXYDataSet();
    if (!ds->CreateData("bench", nullptr, y.data(), int32_t(points), 9)) return 1;
    XYCONFIG2 cfg;
    XY_GetConfig(ds->LibraryHandle(), &cfg);
    cfg.xValuesFlag = 0, cfg.xStart = 0, cfg.xStep = 1;
    XY_SetConfig(ds->LibraryHandle(), cfg);
    layer->DataSets().AddDataSet(ds, 1);
    ds->Release();
    if (!XY_IsLinked(ds->LibraryHandle())) return 1;
  }
  src.GetCurrentPage()->GetUndoStack().Clear();
  const double mb = double(points) * 4 / 1e6;

  // The stream alone: opened and read in one piece from the storage.
  {
    uint32_t xid = 0, yid = 0;
    XY_GetItemIDs(layer->DataSets().Items().front()->LibraryHandle(), &xid, &yid, 0);
    std::vector<uint8_t> buf(size_t(points) * 4 + 24);
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
      const double t = Now();
      stg::StreamPtr s;
      uint32_t got = 0;
      if (!stg::succeeded(src.GetRootStorage()->open_stream("Data " + std::to_string(yid),
                                                           stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, &s)) ||
          !stg::succeeded(s->read(buf.data(), uint32_t(buf.size()), &got)))
        return 1;
      best = std::min(best, Now() - t);
    }
    std::printf("stream read alone                           %8.1f ms  %7.0f MB/s\n", best * 1e3, mb / best);
  }

  // The same bytes written into a memory archive alone.
  {
    std::vector<uint8_t> buf(size_t(points) * 4);
    double best = 1e30;
    long faults = 0;
    for (int run = 0; run < 3; ++run) {
      const long f0 = Faults();
      const double t = Now();
      fc::CMemFile f;
      fc::CArchive ar(&f, fc::CArchive::store);
      ar.Write(buf.data(), buf.size());
      ar.Close();
      best = std::min(best, Now() - t);
      faults = Faults() - f0;
    }
    std::printf("memory archive write alone                  %8.1f ms  %7.0f MB/s  %6ld faults\n", best * 1e3, mb / best,
                faults);
  }

  // The list without its stream (mode 0): the dataset's own stored form.
  {
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
      const double t = Now();
      fc::CMemFile f;
      fc::CArchive ar(&f, fc::CArchive::store);
      ar.m_pDocument = &src;
      layer->DataSets().Serialize(ar);
      ar.Close();
      best = std::min(best, Now() - t);
    }
    std::printf("list without its stream                     %8.1f ms\n", best * 1e3);
  }

  // Copy: the list with its stream inline, as the clipboard carries it.
  double copyBest = 1e30, pasteBest = 1e30;
  long copyFaults = 0, pasteFaults = 0;
  std::vector<uint8_t> bytes;
  for (int run = 0; run < 3; ++run) {
    src.SetInlineMaps(true);
    long f0 = Faults();
    double t = Now();
    fc::CMemFile f;
    {
      fc::CArchive ar(&f, fc::CArchive::store);
      ar.m_pDocument = &src;
      layer->DataSets().Serialize(ar);
      ar.Close();
    }
    copyBest = std::min(copyBest, Now() - t);
    copyFaults = Faults() - f0;
    src.SetInlineMaps(false);
    bytes = f.Data();
    CZdxDoc dst;
    CLayer* target = NewDoc(dst);
    if (!target) return 1;
    f0 = Faults();
    t = Now();
    // As a paste reads the clipboard's bytes: where they lie.
    fc::CMemFile in;
    in.Attach(bytes.data(), bytes.size());
    fc::CArchive ar(&in, fc::CArchive::load);
    ar.m_pDocument = &dst;
    target->DataSets().Serialize(ar);
    pasteBest = std::min(pasteBest, Now() - t);
    pasteFaults = Faults() - f0;
    dst.GetCurrentPage()->GetUndoStack().Clear();
  }
  std::printf("inline copy  (%ld float32 points, %.0f MB)  %8.1f ms  %7.0f MB/s  %6ld faults\n", points, mb,
              copyBest * 1e3, mb / copyBest, copyFaults);
  std::printf("inline paste                                %8.1f ms  %7.0f MB/s  %6ld faults\n", pasteBest * 1e3,
              mb / pasteBest, pasteFaults);

  // The same copy as the clipboard takes it: the whole diagram with its
  // points, written straight into the byte array that goes onto it.
  {
    double best = 1e30;
    size_t size = 0;
    long faults = 0;
    for (int run = 0; run < 3; ++run) {
      const long f0 = Faults();
      const double t = Now();
      const QByteArray clip = CopyLayerClipboardData(*layer);
      best = std::min(best, Now() - t);
      faults = Faults() - f0;
      size = size_t(clip.size());
    }
    if (size == 0) return 1;
    std::printf("copy for the clipboard (whole diagram)      %8.1f ms  %7.0f MB/s  %6ld faults\n", best * 1e3,
                mb / best, faults);
  }

  // Save to a new name (the stream copied into the new file), then open it
  // and read the points.
  double saveBest = 1e30, openBest = 1e30;
  for (int run = 0; run < 3; ++run) {
    const std::string path = dir + "/dataset_bench_" + std::to_string(run) + ".zdx";
    src.GetCurrentPage()->SetModifiedFlag(1);
    double t = Now();
    if (!src.DoSave(path, false)) {
      std::fprintf(stderr, "save failed: %s\n", src.LastError().c_str());
      return 1;
    }
    saveBest = std::min(saveBest, Now() - t);
    t = Now();
    CZdxDoc back;
    if (!back.OnOpenDocument(path) || !back.ShowPage(0)) return 1;
    CLayer* l = back.GetCurrentPage()->GetLayerList()->Layers().back();
    double lo = 0, hi = 0;
    XY_GetYRange(l->DataSets().Items().front()->LibraryHandle(), &lo, &hi, 0);
    openBest = std::min(openBest, Now() - t);
    if (run == 0) std::printf("file %s\n", path.c_str());
    else std::remove(path.c_str());
  }
  std::printf("save as (stream copied)                     %8.1f ms\n", saveBest * 1e3);
  std::printf("open                                        %8.1f ms\n", openBest * 1e3);
  return 0;
}

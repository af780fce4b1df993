// The clipboard data of page objects.
#include "diagram/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <utility>

#include "blocks/picture_block.h"
#include "diagram/dataset.h"
#include "diagram/diagram_script.h"
#include "diagram/layer.h"
#include "diagram/layer_list.h"
#include "model/shell_services.h"
#include "fc/fc_file.h"
#include "model/doc_page.h"
#include "model/item_list.h"
#include "model/options_file.h"
#include "kvstore/kv_map.h"
#include "model/maplist.h"
#include "fc/fc_except.h"
#include "fc/fc_tagged.h"
#include "zd_doc/zd_doc.h"

namespace {

// A file that writes into the byte array the clipboard keeps, so that what
// goes onto the clipboard is not copied once more on its way.
class CByteArrayFile final : public fc::CFile {
 public:
  size_t Read(void*, size_t) override { AfxThrowFileException(fc::CFileException::accessDenied); }
  void Write(const void* buf, size_t n) override {
    if (n == 0) return;
    if (n > size_t(std::numeric_limits<qsizetype>::max()) - m_pos) AfxThrowFileException(fc::CFileException::diskFull);
    Grow(m_pos + n);
    if (m_pos + n > size_t(m_bytes.size())) m_bytes.resize(qsizetype(m_pos + n));
    memcpy(m_bytes.data() + m_pos, buf, n);
    m_pos += n;
  }
  uint64_t Seek(int64_t off, int from) override {
    const int64_t base = from == begin ? 0 : from == current ? int64_t(m_pos) : int64_t(m_bytes.size());
    if (base + off < 0) AfxThrowFileException(fc::CFileException::badSeek);
    m_pos = size_t(base + off);
    return m_pos;
  }
  uint64_t GetPosition() const override { return m_pos; }
  uint64_t GetLength() const override { return uint64_t(m_bytes.size()); }
  void Flush() override {}
  void Close() override {}
  void Abort() override {}
  void Reserve(uint64_t length) override {
    if (length >= uint64_t(std::numeric_limits<qsizetype>::max() / 2)) return;
    try {
      Grow(size_t(length), false);
    } catch (const std::bad_alloc&) {
      // a hint only: the writes grow the array as they go
    }
  }
  QByteArray Detach() {
    m_pos = 0;
    return std::exchange(m_bytes, QByteArray());
  }

 private:
  // Room for `need` bytes in one block, advised as a large one.
  void Grow(size_t need, bool doubling = true) {
    const size_t cap = size_t(m_bytes.capacity());
    if (need <= cap) return;
    m_bytes.reserve(qsizetype(fc::LargeBlockCapacity(doubling ? std::max(need, cap * 2) : need)));
    fc::AdviseLargeBlock(m_bytes.data(), size_t(m_bytes.capacity()));
  }
  QByteArray m_bytes;
  size_t m_pos = 0;
};

// Runs `write` into a fresh file of type File and gives what it wrote, or
// nothing when writing failed.
template <class File, class Bytes>
Bytes WriteInto(const std::function<void(fc::CFile&)>& write) {
  try {
    File f;
    write(f);
    return f.Detach();
  } catch (const std::exception&) {
    KvTrace("Selectierte Elemente nicht serialisiert.");
    return Bytes();
  }
}

template <class File, class Bytes>
Bytes SelectionInto(CBlockList& list) {
  CBlockList temp;
  temp.SetOwner(list.GetOwner());
  // From the current item on, each in front of those before.
  for (CBlock* b : list.GetSelection()) {
    temp.InsertFront(b);
    b->AddRef();  // the temporary list releases on its way out
  }
  // SetOwner gave the items the same owner they had.
  Bytes out = WriteInto<File, Bytes>([&](fc::CFile& f) {
    fc::CArchive ar(&f, fc::CArchive::store, 4096);
    CDocPage* page = list.GetOwner() ? list.GetOwner()->GetPage() : nullptr;
    ar.m_pDocument = page ? page->GetDocument() : nullptr;
    ar << uint16_t(CLIP_BLOCKS);
    temp.NewSerialize(ar);
    ar.Close();
  });
  // The temporary list only borrowed them: they are the list's still.
  for (CBlock* b : temp.Items()) {
    b->m_state |= BLOCK_INSERTED;
    b->m_holder = &list;
  }
  return out;
}

}  // namespace

std::vector<uint8_t> CopySelectionData(CBlockList& list) {
  return SelectionInto<fc::CMemFile, std::vector<uint8_t>>(list);
}

QByteArray CopySelectionClipboardData(CBlockList& list) { return SelectionInto<CByteArrayFile, QByteArray>(list); }

namespace {

template <class File, class Bytes>
Bytes WriteClip(CDocPage* page, uint16_t kind, const std::function<void(fc::CArchive&)>& body) {
  // While it copies, the document puts what lives in its streams (datasets'
  // points, named maps) into the archive: the paste may be elsewhere.
  CZdxDoc* doc = page ? page->GetDocument() : nullptr;
  const bool inlineBefore = doc && doc->InlineMapsFlag();
  if (doc) doc->SetInlineMaps(true);
  Bytes out = WriteInto<File, Bytes>([&](fc::CFile& f) {
    fc::CArchive ar(&f, fc::CArchive::store, 4096);
    ar.m_pDocument = doc;
    ar << kind;
    body(ar);
    ar.Close();
  });
  if (doc) doc->SetInlineMaps(inlineBefore);
  return out;
}

// The selected datasets of the layer (its current one first), as a
// dataset list.
void WriteDataSets(fc::CArchive& ar, CLayer& layer) {
  diagram::CDataSetList::WriteDataSets(ar, layer.DataSets().Selection());
}

bool IsBackground(CLayer* l) { return (l->BlockPart().m_attributes & 0x200) != 0; }

// A diagram of the default settings, named uniquely, added on top of the
// page's list with undo, selected and laid out: where pasted datasets go
// when the page has no diagram current to take them.
CLayer* NewDiagramForDataSets(CLayerList& layers) {
  auto* layer = new CLayer(GetBrenvikSettings().DefaultLayer());
  layer->SetPage(layers.GetPage());
  layer->SetName(layers.MakeUniqueName(layer->GetName().c_str(), layer).c_str());
  layers.AddLayer(layer);
  layers.Select(layer, nullptr);
  return layer;
}

// Datasets read whole, then added at the tail (names made unique on the
// page, points moved into the document's streams) of the layer, or of a
// new diagram when the layer is none (the page's background, or no layer).
// Answers the layer that took them.
CLayer* ReadDataSets(fc::CArchive& ar, CLayer* layer, CLayerList* layers) {
  diagram::CDataSetList temp;
  temp.Serialize(ar);  // an exception here adds nothing
  std::vector<diagram::CDataSet*> read(temp.Items().begin(), temp.Items().end());
  if (read.empty()) return nullptr;
  const bool fresh = !layer || IsBackground(layer);
  if (fresh) {
    if (!layers) return nullptr;
    layer = NewDiagramForDataSets(*layers);
  }
  for (diagram::CDataSet* ds : read) {
    ds->AddRef();
    temp.RemoveDataSet(ds);
    layer->DataSets().AddDataSet(ds, 1);
    ds->Release();
  }
  // Laid out once it holds the curves, so that its axes are scaled to them.
  if (fresh) LayoutLayer(layer);
  return layer;
}

// Adds pasted layers to the page's list: background layers give their
// blocks to the first background layer of the page; the others keep their
// rectangle, get a unique name, join with undo and are selected.
void AddPastedLayers(CLayerList& layers, std::vector<CLayer*> pasted) {
  CLayer* background = nullptr;
  for (CLayer* l : layers.Layers())
    if (IsBackground(l)) {
      background = l;
      break;
    }
  for (CLayer* l : pasted) {
    if (IsBackground(l) && background) {
      std::deque<CBlock*> blocks = l->GetBlockList().Items();
      l->GetBlockList().Detach();
      for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) background->GetBlockList().AddItem(*it);
      CLayerList::DiscardLayer(l);
      continue;
    }
    l->SetName(layers.MakeUniqueName(l->GetName().c_str(), l).c_str());
    layers.AddLayer(l);
    layers.Select(l, nullptr);
  }
  // Laid out with a measuring context where a layer has none yet (a pasted
  // one has never been drawn): without it the axis titles get no place and
  // are not drawn.
  for (CLayer* l : layers.Layers()) LayoutLayer(l);
}

}  // namespace

namespace {

template <class File, class Bytes>
Bytes PageClip(CLayerList& layers) {
  return WriteClip<File, Bytes>(layers.GetPage(), CLIP_PAGE, [&](fc::CArchive& ar) {
    layers.NewSerialize(ar);
    // The page's map list and its linked-page name: a page of this model
    // has neither yet, so an empty list and an empty name travel.
    CLayerPart holder;
    holder.GetMapList()->NewSerialize(ar, &holder);
    std::string linked;
    fc::NewSerializeString(ar, &linked);
  });
}

template <class File, class Bytes>
Bytes LayerClip(CLayer& layer) {
  return WriteClip<File, Bytes>(layer.GetPage(), CLIP_DIAGRAM, [&](fc::CArchive& ar) { layer.NewSerialize(ar); });
}

}  // namespace

std::vector<uint8_t> CopyPageData(CLayerList& layers) { return PageClip<fc::CMemFile, std::vector<uint8_t>>(layers); }

std::vector<uint8_t> CopyLayerData(CLayer& layer) { return LayerClip<fc::CMemFile, std::vector<uint8_t>>(layer); }

std::vector<uint8_t> CopyDataSetsData(CLayer& layer) {
  return WriteClip<fc::CMemFile, std::vector<uint8_t>>(layer.GetPage(), CLIP_DATASETS,
                                                       [&](fc::CArchive& ar) { WriteDataSets(ar, layer); });
}

QByteArray CopyPageClipboardData(CLayerList& layers) { return PageClip<CByteArrayFile, QByteArray>(layers); }

QByteArray CopyLayerClipboardData(CLayer& layer) { return LayerClip<CByteArrayFile, QByteArray>(layer); }

void PasteData(CBlockList& list, CZdxDoc* doc, CZdxView* view, GdiDC* dc, const uint8_t* data, size_t size,
               GdiRectL* area) {
  SetLoaderDocument(doc);
  // Read where the bytes lie: a pasted dataset can bring millions of points.
  fc::CMemFile f;
  f.Attach(data, size);
  fc::CArchive ar(&f, fc::CArchive::load, 4096);
  ar.m_pDocument = doc;
  uint16_t kind = 0;
  ar >> kind;
  CLayer* owner = AsLayer(list.GetOwner());
  CLayerList* layers = owner ? owner->GetLayerList() : nullptr;
  CDocPage* page = owner ? owner->GetPage() : nullptr;
  auto group = [&](int id, const std::function<void()>& body) {
    CUndoStack* stack = page ? &page->GetUndoStack() : nullptr;
    if (stack) stack->AppendStart(LoadResString(id).c_str());
    try {
      body();
    } catch (...) {
      if (stack) stack->AppendEnd();
      throw;
    }
    if (stack) stack->AppendEnd();
  };
  if (kind == CLIP_PAGE || kind == CLIP_DIAGRAM) {
    if (!layers) return;
    list.DeselectAllOnPage(dc);
    group(kind == CLIP_PAGE ? 10057 : 10058, [&] {
      std::vector<CLayer*> pasted;
      if (kind == CLIP_PAGE) {
        pasted = layers->ReadLayers(ar);
        try {
          CLayerPart holder;
          holder.GetMapList()->NewSerialize(ar, &holder);
          std::string linked;
          fc::NewSerializeString(ar, &linked);
        } catch (...) {
          for (CLayer* l : pasted) CLayerList::DiscardLayer(l);
          throw;
        }
      } else {
        auto* l = new CLayer();
        l->SetLayerList(layers);
        l->SetPage(page);
        try {
          l->NewSerialize(ar);
        } catch (...) {
          CLayerList::DiscardLayer(l);
          throw;
        }
        pasted.push_back(l);
      }
      AddPastedLayers(*layers, pasted);
    });
    return;
  }
  if (kind == CLIP_DATASETS) {
    // Onto a diagram they join its datasets; onto the page itself (the
    // background current, as on a page without a diagram) they come in a
    // new diagram, in the same undo step.
    if (!layers) return;
    group(10059, [&] { ReadDataSets(ar, owner, layers); });
    return;
  }
  if (kind != CLIP_BLOCKS) return;
  list.DeselectAllOnPage(dc);
  if (list.GetOwner()) list.GetOwner()->SelectOnPage(dc);
  CBlockList temp;
  temp.SetOwner(list.GetOwner());
  temp.NewSerialize(ar);  // an exception here leaves the target list untouched
  list.SaveUndoState(UNDO_LIST_CREATE, 0);
  GdiRectL u{0, 0, 0, 0};
  std::deque<CBlock*> pasted = temp.Items();
  temp.Detach();
  for (auto it = pasted.rbegin(); it != pasted.rend(); ++it) {
    CBlock* b = *it;
    list.InsertFront(b);
    list.Select(b, nullptr);
    b->LogicalToWorld();
    GdiRectL r = b->GetInvalidRect();
    u = (u.left == u.right) ? r
                            : GdiRectL{std::min(u.left, r.left), std::min(u.top, r.top),
                                       std::max(u.right, r.right), std::max(u.bottom, r.bottom)};
  }
  list.m_selectionRect = u;
  list.InvalidateSelection(view, dc);
  if (area) *area = u;
}

int CopyToClipboard(CBlockList& list) {
  if (!QGuiApplication::instance()) return 0;
  QClipboard* cb = QGuiApplication::clipboard();
  if (!cb) return 0;
  auto* mime = new QMimeData();
  mime->setData(QString::fromLatin1(kBrenvikMime), CopySelectionClipboardData(list));
  cb->setMimeData(mime);
  return 1;
}

int PasteFromClipboard(CBlockList& list, CZdxDoc* doc, CZdxView* view, GdiDC* dc) {
  if (!QGuiApplication::instance()) return 1;
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  const bool ours = mime && mime->hasFormat(QString::fromLatin1(kBrenvikMime));
  // A clipboard holding nothing a page takes (plain text, files, another
  // program's objects) pastes nothing: the selection and the page stay as
  // they are, and the document is not marked changed.
  if (!ours && !(mime && mime->hasImage())) return 0;
  list.DeselectAllOnPage(dc);
  if (ours) {
    QByteArray bytes = mime->data(QString::fromLatin1(kBrenvikMime));
    // Pasted datasets bring their points inline, and they live in the
    // document's streams: a document without a file yet (File > New) gets
    // its storage now.
    if (doc) EnsureDocumentStorage(doc);
    PasteData(list, doc, view, dc, reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
  } else {
    // An image becomes a picture kept in the document.
    auto* b = new CMetaBlock(doc);
    if (b->TakeImage(qvariant_cast<QImage>(mime->imageData()))) {
      b->SetSelected(0);
      list.AddItem(b);
    } else {
      b->Release();
    }
  }
  if (doc && doc->GetCurrentPage()) doc->GetCurrentPage()->SetModifiedFlag(1);
  return 1;
}

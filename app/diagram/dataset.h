// The datasets of a diagram layer: the undoable page-model objects that wrap
// a handle of the dataset library, and the layer's ordered list of them.
// The library already exports global CDataSet and CXYDataSet classes of its
// own, so these live in namespace `diagram`.
#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "dataset_common.h"
#include "gdi/gdi.h"
#include "handles/handl.h"
#include "lm_data/lmdata.h"
#include "model/undo.h"
#include "diagram/diagram_export.h"

class CLayer;
class CDocPage;
class CZdxDoc;
namespace stg {
class Storage;
}

namespace diagram {

class CDataSetList;

// Dataset flag bits.
enum : uint16_t { DS_SELECTED = 1, DS_PLACED_BY_SCRIPT = 2, DS_HIDDEN = 4 };

// A dataset's flag word, read and written as a number. Hiding or showing a
// dataset changes the ranges its diagram keeps, so a change of that bit is
// counted (CDataSetList::RangeChanges).
class DIAGRAM_API DataSetFlags {
 public:
  DataSetFlags() = default;
  operator uint16_t() const { return m_bits; }
  DataSetFlags& operator=(uint16_t bits);
  DataSetFlags& operator|=(uint16_t bits) { return *this = uint16_t(m_bits | bits); }
  DataSetFlags& operator&=(uint16_t bits) { return *this = uint16_t(m_bits & bits); }

 private:
  uint16_t m_bits = 0;
};

// What the XY and XYZ dataset objects share: flags, script handle, library
// handle, owner list, legend and info texts, the stored blob, list index.
class DIAGRAM_API CDataSet : public CUndoObject2 {
 public:
  // No script handle (kinds of datasets that scripts do not reach).
  CDataSet() = default;
  // One reference and a script handle of the kind's object type.
  explicit CDataSet(int scriptType);
  // Destroys the script handle.
  ~CDataSet() override;

  int Release() override;
  CDocPage* GetPage() const override;
  CZdxDoc* GetDocument() const;
  intptr_t SetDeleted(intptr_t mark) override;

  DataSetFlags flags;
  int GetHandle() const { return m_script; }
  DATASETHANDLE LibraryHandle() const { return m_lib; }
  CDataSetList* GetOwner() const { return m_owner; }
  // Stores the owner; with a list in a layer, the named maps learn the
  // layer's page and document (map values find their streams).
  void SetOwner(CDataSetList* list);
  // The place in the owner's list counted from its tail (0: front-most).
  int GetListIndex() const;
  // The place counted from the list's head (0: back-most): kept so, adding
  // at the tail leaves every other dataset's place as it is.
  void SetListPosition(int fromHead) { m_listPos = fromHead; }
  double GetExtraValue() const { return m_extra; }
  void SetExtraValue(double v) { m_extra = v; }

  const std::string& GetLegendText() const { return m_legend; }
  const std::string& GetInfoText() const { return m_info; }
  // Refused (0) for a text holding the stored form's separator.
  int SetLegendText(const std::string& text);
  int SetInfoText(const std::string& text);
  std::string GetObjectName() const;
  int SetObjectName(const std::string& name);

  virtual int GetHandleOfType(const char*) const { return 0; }
  virtual std::string GetSummaryText() const { return "No Info"; }
  virtual int Draw(HANDL, int, stg::Storage*) { return 1; }
  virtual int HitTest(HANDL, const GdiRect&, int) { return 0; }
  virtual void DrawHandles(GdiDC*, HANDL, const GdiRect&, int) {}
  virtual int GetXRange(double*, double*, int) { return 0; }
  virtual int GetYRange(double*, double*, int) { return 0; }
  virtual int GetZRange(double*, double*) { return 0; }
  // The script dialog hook of the dataset kind; 0 when no script took it.
  virtual int RunConfigHook(void* /*owner*/) { return 0; }
  // The dataset's property dialog; 1 after OK.
  virtual int EditProperties(void* /*owner*/) { return 0; }
  // Common stored part: maps (tags 284/285 only), the joined texts in
  // record 114, the flags in record 149.
  virtual void NewSerialize(fc::CArchive& ar, int classTag);

 protected:
  // What both dataset kinds share of their undo states, stored form and hit
  // test:
  // the recorded bytes of kinds 6 (flags, little-endian), 7 (object name),
  // 200 (legend) and 201 (info text); false for other kinds.
  bool CommonUndoBytes(int kind, std::string* bytes) const;
  // Restores a record of those kinds; false for other kinds.
  bool RestoreCommonUndo(const UNDORECORD* record);
  // Frees a record with the records linked behind it.
  static void FreeRecordChain(UNDORECORD* record);
  // The library's block in the blob (record 140), writing; the block is
  // freed. An empty block raises the archive's generic exception.
  void StoreLibraryBlock(fc::CArchive& ar, void* block, uint32_t size);
  // The blob read (record 140): the library's block.
  std::vector<uint8_t> LoadLibraryBlock(fc::CArchive& ar);
  // The pick rectangle (logical units) in world coordinates, ordered.
  static void PickToWorld(HANDL gc, const GdiRect& pick, double* x1, double* y1, double* x2, double* y2);

  int m_script = 0;
  DATASETHANDLE m_lib = 0;
  CDataSetList* m_owner = nullptr;
  std::string m_legend, m_info;
  std::unique_ptr<CSerData> m_blob;
  int m_listPos = 0;
  double m_extra = 0.0;
};

// A one- or two-dimensional dataset of the library's XY family.
class DIAGRAM_API CXYDataSet : public CDataSet {
 public:
  CXYDataSet();
  ~CXYDataSet() override;
  const fc::CRuntimeClass* GetRuntimeClass() const override { return nullptr; }

  // XY_Create with the values (the library's arrays count from 1: x[1..n],
  // y[1..n]); the info text becomes `text`. The library handle, 0 on
  // failure.
  DATASETHANDLE CreateData(const char* text, const double* x, const double* y, int32_t n, int32_t format);
  // XY_CreateLink: the points go straight into the streams "Data xid" (0:
  // none) and "Data yid" of the storage. The library handle, 0 on failure.
  DATASETHANDLE CreateLinked(const char* text, const double* x, const double* y, int32_t n, stg::Storage* storage,
                             uint32_t xid, uint32_t yid, int32_t format, int32_t selector);
  // Moves memory data into "Data %lu" streams of the document: 1 at once
  // when linked to the document's storage (or the one its pages came from)
  // or when the document has none; points in streams of another storage
  // are read into memory and moved the same way (0 when they cannot be
  // read); 0 without document or root storage, else the library's answer.
  int MoveDataToStorage(CZdxDoc* doc);

  int SaveUndoState(int kind, int noStackEntry) override;
  void RestoreUndoState(UNDORECORD* record) override;
  void FreeUndoRecord(UNDORECORD* record) override;

  int GetHandleOfType(const char* type) const override;
  std::string GetSummaryText() const override;
  int Draw(HANDL gc, int plotFlags, stg::Storage* root) override;
  int HitTest(HANDL gc, const GdiRect& pick, int plotFlags) override;
  void DrawHandles(GdiDC* dc, HANDL gc, const GdiRect& r, int flags) override;
  int GetXRange(double* lo, double* hi, int selector) override;
  int GetYRange(double* lo, double* hi, int selector) override;
  void NewSerialize(fc::CArchive& ar, int classTag) override;
  // "XYConfigDlg" with the script handle: 1 when it ran and answered
  // nonzero (the dataset changed), else 0.
  int RunConfigHook(void* owner) override;
  // The dataset dialog (CXYDataDlg): 1 after OK, 0 after Cancel or without
  // a library handle.
  int EditProperties(void* owner) override;
  // "XYOnShowMenu" with the script handle and the screen point.
  int OnShowMenu(int x, int y, int view) override;

 private:
  // The waterfall slice offset of this dataset in its layer (logical
  // units); false outside a waterfall or without an offset.
  bool SliceOffset(double* dx, double* dy) const;
};

// The datasets of one layer, head (back-most, drawn first) to tail
// (front-most), the selection (its head is the current dataset) and the
// list's undo states. The layer is no undo object, so the list
// records its states itself, under the layer's kind numbers (101 to front,
// 102 to back, 103 create, 104 delete, 130 one up, 131 one down) and texts.
class DIAGRAM_API CDataSetList : public CUndoObject {
 public:
  CDataSetList() = default;
  ~CDataSetList() override;
  const fc::CRuntimeClass* GetRuntimeClass() const override { return nullptr; }
  int Release() override { return --m_refCount; }
  CDocPage* GetPage() const override;
  int SaveUndoState(int kind, int noStackEntry) override;
  void RestoreUndoState(UNDORECORD* record) override;
  void FreeUndoRecord(UNDORECORD* record) override;

  CLayer* GetOwner() const { return m_layer; }
  void SetOwner(CLayer* layer);
  int MoveDataToStorage(CZdxDoc* doc);

  // Adds ds at the tail (or the head) under a name free on the page, with
  // undo; autoscales the layer's axes unless autoScale is 0 (a caller that
  // adds many at once autoscales once, at the end).
  int AddDataSet(CDataSet* ds, int atTail, int autoScale = 1);
  int RemoveDataSet(CDataSet* ds);
  int DeleteSelected();
  int IsNameFree(const std::string& name, const CDataSet* except) const;
  int MakeUniqueName(std::string& name, CDataSet* ds) const;
  // Counts every change of any list's datasets (which ones, in what order),
  // so that what is kept about them (the page's dataset names) can tell
  // whether it still holds.
  static unsigned long long Changes() { return s_changes; }
  // The datasets that undo records of the list share (dataset.cpp).
  struct SharedItems;

  CDataSet* GetSelected() const { return m_sel.empty() ? nullptr : m_sel.front(); }
  void SelectDataSet(CDataSet* ds, GdiDC* dc, HANDL gc, int plotFlags);
  void DeselectDataSet(CDataSet* ds, GdiDC* dc, HANDL gc, int plotFlags);
  void DeselectAll(GdiDC* dc, HANDL gc, int plotFlags);
  // The current dataset when it is an XY dataset, else the first XY dataset
  // of the selection, else the first visible one from the tail; or null.
  CDataSet* GetSelectedXY() const;
  // A press of the selection tool at (x, y) in logical units; keys 4 Shift,
  // 2 right button. The datasets are asked front-most first, hidden ones
  // skipped. 1 when a dataset was hit.
  int OnLButtonDown(GdiDC* dc, HANDL gc, int x, int y, unsigned keys, int plotFlags);
  // A double click at (x, y) in device units: the object mouse hook, else
  // the dataset's script dialog hook; *modified 1 when that hook took it.
  // 1 when a visible dataset was hit. The property dialog is not opened.
  int OnLButtonDblClk(void* view, GdiDC* dc, HANDL gc, int x, int y, int* modified, unsigned keys);
  // The selected, visible dataset under (x, y) (logical units), current one
  // first, with the layer's graphics context and plot flags; null without
  // one or without a layer. `view` and `flags` are not used.
  CDataSet* FindDataSetAt(void* view, GdiDC* dc, int flags, int x, int y);
  // "DatasetCallback" with [handle; event] (1 after a press, 2 after a
  // dialog changed the dataset): the first element of its real answer,
  // truncated; 0 when the function is missing or fails.
  int CallDatasetCallback(int handle, int event);
  const std::list<CDataSet*>& Items() const { return m_items; }
  const std::list<CDataSet*>& Selection() const { return m_sel; }

  int CanMoveSelectionUp() const;
  int CanMoveSelectionDown() const;
  int BringToFront();
  int SendToBack();
  int OneLayerUp(CDataSet* ds);
  int OneLayerDown(CDataSet* ds);
  int Renumber();

  // The list in the tagged-field records, by the archive's direction:
  // record 271 with the count, then per dataset (front-most first) its class
  // record 284 and stored form, and for datasets kept in "Data N" streams
  // record 149 with the mode (0 streams stay in the document, 1 and 2 the
  // streams follow inline). Reading adds the datasets to the list. Storage
  // failures raise the archive exception (dataset_list_store.cpp).
  void Serialize(fc::CArchive& ar) override;
  // Writes the given datasets (head to tail) in the same form (the command
  // "Copy Dataset" writes the selection so).
  static void WriteDataSets(fc::CArchive& ar, const std::list<CDataSet*>& items);

  // Widest range over the visible datasets; 0 when none gives one (both
  // values then +HUGE and -HUGE). Non-finite answers are ignored. The
  // ranges of a list of XY datasets are kept while nothing they depend on
  // changed, and an addition widens them by the added dataset alone: a
  // diagram that rescales after every single addition stays linear.
  int GetXRange(double* lo, double* hi);
  int GetYRange(double* lo, double* hi);
  // Counts a change that the kept ranges cannot see otherwise: a dataset
  // hidden or shown, a dataset given another library handle.
  static void RangeChanged() { ++s_rangeChanges; }
  // The same over the datasets that have a z range (XYZ); both values
  // stay as they were when none gives one.
  int GetZRange(double* lo, double* hi);

 private:
  // Removal ends point editing on the layer's page.
  void PointEditOff();
  void Record(int kind);
  static bool IsSelected(const std::list<CDataSet*>& sel, const CDataSet* ds);
  // Takes ds (without one: the selected datasets) out of the list, in list
  // order, for a move.
  std::list<CDataSet*> TakeOut(CDataSet* ds);
  static void Changed() { ++s_changes; }
  // Any change but an addition at the tail: counted, and the shared undo
  // buffer no longer matches the list.
  void ListChanged();
  static void ReleaseShared(SharedItems* buffer);
  // The kept ranges (x first, y second) and what they were counted at.
  struct KeptRanges {
    bool valid = false;
    uint64_t data = 0;
    unsigned long long lists = 0, others = 0;
    int found[2] = {0, 0};
    double lo[2] = {0, 0}, hi[2] = {0, 0};
  };
  // The range of one axis (0 x, 1 y), kept or counted afresh.
  int KeptRange(int axis, double* lo, double* hi);
  bool RangesHold() const;
  void CountRanges();
  static unsigned long long s_rangeChanges;
  KeptRanges m_kept;
  static unsigned long long s_changes;
  SharedItems* m_shared = nullptr;  // one reference held by the list
  size_t m_sharedLen = 0;           // the list was its first m_sharedLen datasets and those added at the tail since
  bool m_sharedValid = false;
  CLayer* m_layer = nullptr;
  std::list<CDataSet*> m_items;
  std::list<CDataSet*> m_sel;
};

// The next free stream numbers of a document for a point set: x's (0 when
// the set streams no x) and y's, taken from its object counter.
DIAGRAM_API void TakeStreamNumbers(CZdxDoc* doc, bool withX, uint32_t* xid, uint32_t* yid);

}  // namespace diagram

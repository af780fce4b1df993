// Named maps of page objects: every block and dataset keeps a CMapList of
// maps that scripts attach under a name (CMapInfo, each wrapping one OBJ_MAP
// value map). Loaded maps hold their values and a script handle; stored
// ones only the number of their "Map %d" stream in the document's storage.
#pragma once
#include <map>
#include <string>

#include "fc/fc_archive.h"
#include "kvstore/kv_map.h"
#include "model/undo.h"
#include "model/model_export.h"

class CZdxDoc;
class CUndoObject2;

enum { UNDO_MAPLIST = 2001, UNDO_MAPVALUES = 2002 };

class MODEL_API CMapInfo : public CUndoObject, public KvMapHooks {
 public:
  CMapInfo();  // one reference
  ~CMapInfo() override;
  const fc::CRuntimeClass* GetRuntimeClass() const override { return nullptr; }
  // Kind 2002: the values copied into a new document stream.
  int SaveUndoState(int kind, int noStackEntry) override;
  void RestoreUndoState(UNDORECORD* record) override;
  void FreeUndoRecord(UNDORECORD* record) override;
  int Release() override;
  intptr_t SetDeleted(intptr_t mark) override;
  CDocPage* GetPage() const override { return m_page; }
  void BeforeChange(KvMap* map) override;

  // Loads the values from the document's stream and makes the handle.
  bool Load(CZdxDoc* doc);

  int32_t stream = 0;
  KvMap* values = nullptr;  // null while not loaded
  bool damaged = false;     // its stream did not read: not tried again
  CUndoObject2* owner = nullptr;
  CDocPage* m_page = nullptr;
  CZdxDoc* document = nullptr;
  int Handle() const { return values ? values->handle : 0; }
};

class MODEL_API CMapList : public CUndoObject {
  FC_DECLARE_SERIAL(CMapList)

 public:
  CMapList() = default;
  ~CMapList() override;
  // Kind 2001: the names and their maps (each with a reference).
  int SaveUndoState(int kind, int noStackEntry) override;
  void RestoreUndoState(UNDORECORD* record) override;
  void FreeUndoRecord(UNDORECORD* record) override;
  int Release() override;
  intptr_t SetDeleted(intptr_t mark) override;
  CDocPage* GetPage() const override { return m_page; }
  void SetPage(CDocPage* page, CZdxDoc* document);
  CZdxDoc* GetDocument() const { return m_document; }
  int Count() const { return int(m_names.size()); }

  // Set 300: attaches the free OBJ_MAP `handle` under the name (replacing a
  // map of that name); the handle, or 0.
  int Attach(const std::string& name, int handle, CUndoObject2* owner);
  // Get 300: the handle of the named map (loaded on first use), or 0.
  int Get(const std::string& name, CUndoObject2* owner);
  // Set 301: 1 (one undo step of the page), or 0 when there is no such map.
  int Remove(const std::string& name);
  std::vector<std::string> Names() const;
  void AssignStreamNumbers();
  // Loads every map with a stream number and no handle; stops at the first
  // map without a stream number.
  void LoadAll();
  // The first element of key in the map "props" when it is a real matrix.
  bool GetPropsNumber(const std::string& key, double* value);

  // Records 282, 281 (count), 149 (inline flag) and per map its name and
  // stream number (and with the inline flag the stream bytes), when the
  // archive belongs to a document; nothing otherwise.
  void NewSerialize(fc::CArchive& ar, CUndoObject2* owner);

 private:
  CDocPage* m_page = nullptr;
  CZdxDoc* m_document = nullptr;
  std::map<std::string, CMapInfo*> m_names;
};

// A layer's axis list: an item list holding, from the head, the
// x axis, x tick labels, x title, y axis, y tick labels and y title, with
// the z title beside the items; finders by axis, the format-bar passes over
// the titles and the tagged-field storage.
#pragma once
#include "model/item_list.h"
#include "diagram/diagram_export.h"

class CXAxis;
class CYAxis;
class CXLabel;
class CYLabel;
class CXTitle;
class CYTitle;
class CZTitle;
struct CHARFORMAT;

class DIAGRAM_API CAxisList : public CBlockList {
 public:
  CAxisList() = default;
  // Releases the z title before the items go.
  ~CAxisList() override;
  // The first x block from the head, the first y block from the tail.
  CXAxis* GetXAxis() const;
  CXLabel* GetXLabel() const;
  CXTitle* GetXTitle() const;
  CYAxis* GetYAxis() const;
  CYLabel* GetYLabel() const;
  CYTitle* GetYTitle() const;
  CXAxis* FindXAxis() const { return GetXAxis(); }
  CYAxis* FindYAxis() const { return GetYAxis(); }
  CZTitle* GetZTitle() const { return m_zTitle; }
  // Takes over the caller's reference (the old title is released).
  void SetZTitle(CZTitle* title);
  void SetOwner(COwnerLayer* layer) override;
  // Every item draws itself, from the tail to the head; 1.
  int DrawItems(GdiDC* dc, HANDL gc);
  // The first item from the head whose rectangle holds the point: the list
  // deselects all its items, clears its tracking flag and mode word, and
  // returns it; null when none does.
  CBlock* HitItems(GdiDC* dc, GdiPoint pt);
  // HitItems on a non-empty list; the item hit is selected and returned.
  CBlock* HitSelect(GdiDC* dc, GdiPoint pt);
  // The titles in the list merge their fonts into the record; 1.
  int GetCharFormat(CHARFORMAT* cf) const;
  // Every title in the list applies the record; an empty rectangle.
  GdiRectL SetCharFormat(const CHARFORMAT& cf);
  int GetAlignment() const;
  GdiRectL SetHorzAlignment(int bits);
  // The items (record 116 and per item its class tag and records), then the
  // z title's records. Loading makes a new z title, and the z title and
  // every item lose their script handles.
  void NewSerialize(fc::CArchive& ar) override;

 private:
  CZTitle* m_zTitle = nullptr;
};

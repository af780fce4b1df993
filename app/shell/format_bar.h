// The format bar: a face box, a size box and the character buttons. It
// never changes text itself: it asks its owner (the view that claimed it)
// for the current character format and sends the owner what the user picks.
#pragma once
#include <QComboBox>
#include <QPixmap>
#include <QToolBar>

#include <cstdint>
#include <string>
#include <vector>

// The character-format record of the exchange (60 bytes, little-endian):
//   0 size (60)   4 mask   8 effects   12 height in twips   16 offset
//   20 text colour   24 charset (8 bit)   25 pitch and family (8 bit)
//   26 face name, 32 bytes, zero-terminated   58 two bytes of padding
struct CharFormat {
  uint32_t size = 60;
  uint32_t mask = 0;
  uint32_t effects = 0;
  int32_t height = 0;
  int32_t offset = 0;
  uint32_t color = 0;
  uint8_t charset = 0;
  uint8_t pitchFamily = 0;
  char face[32] = {};

  void Pack(uint8_t out[60]) const;
  void Unpack(const uint8_t in[60]);
};
enum : uint32_t { CFM_FACE = 0x20000000u, CFM_CHARSET = 0x08000000u, CFM_SIZE = 0x80000000u };
enum : int { DEFAULT_CHARSET = 1, ANSI_CHARSET = 0, MAC_CHARSET = 77 };

// Notification codes to the owner.
enum : int {
  FN_SETFORMAT = 0x1000,  // the record carries the user's choice
  FN_GETFORMAT = 0x1001,  // the owner fills the record (size preset to 60)
  FN_RETURN = -4,         // a box was confirmed or its list closed
  FN_SETFOCUS = -7,
  FN_KILLFOCUS = -8,
};

// The view that owns the bar answers its notifications; `record` is null
// for the codes without one.
class CFormatBarOwner {
 public:
  virtual ~CFormatBarOwner() = default;
  virtual void OnFormatBarNotify(int barId, int code, CharFormat* record) = 0;
};

// The last record an owner returned (initially zero).
extern uint8_t g_lastCharFormat[60];
// The face list's item height (the base units' height).
extern int g_faceItemHeight;

// "" for a negative size; else the size in points to the nearest half point.
std::string TwipsToText(int twips);
// Twips from a size text: -1 empty, -2 not a number (or trailing text), 0 for
// a negative number, else the number x 20, truncated.
int ParseSizeTwips(const std::string& text);

struct FaceEntry {
  std::string face;
  std::string script;  // always empty here
  uint8_t charset = 0;
  uint8_t pitchFamily = 0;
  uint32_t type = 0;  // 0x100 device context, 0x200 scalable, 0x400 device font
};
enum : uint32_t { FACE_DEVICE_DC = 0x100, FACE_TRUETYPE = 0x200, FACE_DEVICE = 0x400 };
enum : uint8_t { FIXED_PITCH = 1, VARIABLE_PITCH = 2 };

class CFormatBar;

// The ids of the format bar's face and size boxes (their object names).
enum FormatBarBox : int { kFormatFaceBox = 201, kFormatSizeBox = 202 };

class CLocalComboBox : public QComboBox {
 public:
  CLocalComboBox(CFormatBar* bar, int id);
  // The selected item's text, else the edit text.
  std::string GetBoxText() const;
  // Selects the first item equal to (exact) or beginning with the text, any
  // case; when none matches, nothing is selected and the edit shows the text.
  void SetBoxText(const std::string& text, bool exact);
  void SetTextLimit(int limit);
  int TextLimit() const { return m_limit; }
  // The bar is going: its box events stop reaching it.
  void Detach() { m_bar = nullptr; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void hidePopup() override;
  CFormatBar* m_bar;
  int m_limit = 0;
};

class CFontComboBox : public CLocalComboBox {
 public:
  explicit CFontComboBox(CFormatBar* bar);
  // Rebuilds the list from the screen's font families (charset 1: any).
  void FillFaceList(int charset);
  // Keeps a face when it is ANSI and scalable (and fixed pitch while only
  // those are wanted); false when skipped.
  bool AddFace(const FaceEntry& face);
  // Turns the collected faces into the (sorted) items; the text is kept.
  void CommitFaces();
  void ClearFaceList();
  // Selects the item of that face and charset (any charset for 1), else
  // shows the name as typed.
  void SelectFaceName(const std::string& name, int charset);
  const FaceEntry* Entry(int index) const;
  int FindExact(const std::string& text) const;
  void SetFixedPitchOnly(bool on) { m_fixedOnly = on; }
  bool FixedPitchOnly() const { return m_fixedOnly; }
  const QPixmap& Glyphs() const { return m_glyphs; }

 private:
  std::vector<FaceEntry> m_collect;
  std::vector<FaceEntry> m_entries;  // item data: index into this
  QPixmap m_glyphs;
  bool m_fixedOnly = false;
};

class CSizeComboBox : public CLocalComboBox {
 public:
  explicit CSizeComboBox(CFormatBar* bar);
  // Empties the list; for a known face the 16 standard sizes (scalable) or
  // the face's own sizes (bitmap faces); nothing for no name.
  void FillSizeList(const std::string& face);
  void InsertSizeTwips(int twips);
  int ReadSizeTwips() const { return ParseSizeTwips(GetBoxText()); }
  void ShowSizeTwips(int twips);
  int LastShown() const { return m_lastTwips; }
  void showPopup() override;

 private:
  int m_lastTwips = 0;
};

class CFormatBar : public QToolBar {
 public:
  explicit CFormatBar(QWidget* parent);
  ~CFormatBar() override;
  // Mode 0 no target, 1 plain-text editor (fixed-pitch faces), 2 rich text or page.
  void SetFormatBarMode(int mode);
  int Mode() const { return m_mode; }
  // The owner that answers the notifications; null: the bar's parent, which answers none.
  void SetOwner(CFormatBarOwner* owner) { m_owner = owner; }
  CFormatBarOwner* Owner() const { return m_owner; }
  CFontComboBox* FaceBox() const { return m_face; }
  CSizeComboBox* SizeBox() const { return m_size; }
  int BarId() const { return m_barId; }
  void SetBarId(int id) { m_barId = id; }

  // The periodic update: refreshes from the owner unless a box has the focus.
  void OnUpdateCmdUI();
  void RefreshFromOwner();
  void SendNotify(int code);
  void SendCharFormat(CharFormat& record);

  // Box events.
  void OnFaceKillFocus();
  void OnSizeKillFocus();
  void OnSizeDropDown();
  void OnBoxSetFocus() { SendNotify(FN_SETFOCUS); }
  void OnBoxCloseUp() { SendNotify(FN_RETURN); }

 private:
  int m_mode = 0;
  int m_barId = 0xE806;
  int m_baseWidth = 6, m_baseHeight = 13;
  CFormatBarOwner* m_owner = nullptr;
  CFontComboBox* m_face = nullptr;
  CSizeComboBox* m_size = nullptr;
};

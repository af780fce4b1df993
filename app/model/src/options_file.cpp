// The global options object and the reading and writing of korvane.inb.
#include "model/options_file.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "duv2a/duv2a_text.h"
#include "fc/fc_except.h"
#include "fc/fc_file.h"
#include "fc/fc_tagged.h"
#include "model/ellipse.h"
#include "model/text_block.h"
#include "model/shell_services.h"
#include "util/util_profile.h"
#include "xlib/x_atomic.h"
#include "xlib/x_msgbox.h"
#include "xlib/x_text.h"
#include "xlib/x_regular.h"

namespace {

// Null until SetOptionsHomeFolder installs a provider; OptionsHomeFolder then falls back to the
// HOME variable.
std::string (*g_homeProvider)() = nullptr;

// Absolute and without "." or ".." parts; names are kept as they are.
std::string AbsolutePath(const std::string& p) {
  // The path is cleaned as text only, so the file need not exist yet and symbolic links stay
  // unresolved. If the current folder can't be determined, the caller gets its own string back
  // unchanged.
  std::error_code ec;
  const std::filesystem::path abs = std::filesystem::absolute(std::filesystem::path(p), ec);
  return ec ? p : abs.lexically_normal().string();
}

// Writes fifteen 32-bit words, least significant byte first, whatever the machine's own byte
// order: -2 becomes FE FF FF FF. The order of v is the file layout, with drawingGrid at offset 0
// and dragDelay at 56, and must stay in step with GeneralFromBytes.
void GeneralToBytes(const GENERALOPTIONS& g, uint8_t out[kGeneralOptionsBytes]) {
  const int32_t v[15] = {g.drawingGrid, g.diagramGrid, g.handleSize, g.furtherSize, g.runtimeFlag,
                         g.handleRect[0], g.handleRect[1], g.handleRect[2], g.handleRect[3], g.gradientSteps,
                         g.reserved[0], g.reserved[1], g.dragWidth, g.dragHeight, g.dragDelay};
  for (int i = 0; i < 15; ++i) {
    const uint32_t u = uint32_t(v[i]);
    for (int b = 0; b < 4; ++b) out[i * 4 + b] = uint8_t(u >> (8 * b));
  }
}

// Reverses GeneralToBytes. Each byte is widened to uint32_t before its shift, because a byte of
// 0x80 or more shifted by 24 would not fit a signed int. The initializer is positional, so a field
// moved in GENERALOPTIONS must be moved here too.
void GeneralFromBytes(const uint8_t in[kGeneralOptionsBytes], GENERALOPTIONS* g) {
  int32_t v[15];
  for (int i = 0; i < 15; ++i)
    v[i] = int32_t(uint32_t(in[i * 4]) | uint32_t(in[i * 4 + 1]) << 8 | uint32_t(in[i * 4 + 2]) << 16 |
                   uint32_t(in[i * 4 + 3]) << 24);
  *g = GENERALOPTIONS{v[0], v[1], v[2], v[3], v[4], {v[5], v[6], v[7], v[8]}, v[9], {v[10], v[11]},
                      v[12], v[13], v[14]};
}

// The two variants differ only in xValuesFlag, which is 1 for twoD. Copies are taken after their
// source is filled: curveHatch follows barHatch, and yError takes all of xError before it gets
// flags of its own.
XYCONFIG2 DefaultXYConfig(bool twoD) {
  XYCONFIG2 c;
  c.hatchBoxMode = 0;
  c.displayFlags = 0x1;
  c.curveLine = {0, 4, 0};
  c.symbol = G_MARKERSTYLE{3, 0, 0.2, 0, 255, 1, 0};
  c.dropLine = {0, 1, 0};
  c.barFlags = 0x40;
  c.barOffset = 0.0;
  c.barWidthRelative = 30;
  c.barWidthAbsolute = 50;
  c.barFillColor = 255;
  c.barHatch = G_HATCHSTYLE{2, 0, 30, 0, 2, 0, 0};
  c.barEdgeLine = {0, 4, 0};
  c.curveHatch = c.barHatch;
  c.fillMode = 0;
  c.fillColor = 255;
  c.yBase = 0.0;
  c.xValuesFlag = twoD ? 1 : 0;
  c.xStart = 0.0;
  c.xStep = 1.0;
  c.symbolInterval = 1;
  c.xError.line = {0, 1, 0};
  c.xError.capLineWidth = 2;
  c.xError.capWidth = 20;
  c.xError.flags = 0;
  c.xError.value = 0.03;
  c.yError = c.xError;
  c.yError.flags = 0x19;
  return c;
}

// Default objects never carry a script handle.
template <class T>
T* WithoutHandle(T* block) {
  block->DropHandle();
  return block;
}

// For the kinds this file creates itself. The new block goes into the slot before it is read, so
// that when NewSerialize throws, the slot still owns it and DeleteObjects releases it. The handle
// is dropped again after reading, so that none set by the read stays.
template <class T>
void ReadObject(fc::CArchive& ar, T*& slot) {
  if (slot) slot->Release();
  slot = nullptr;
  T* block = new T();
  block->DropHandle();
  slot = block;
  block->NewSerialize(ar);
  block->DropHandle();
}

OptionsObjectKind<CLayer> g_layerKind{};
OptionsObjectKind<CRectBlock> g_rectKind{};
OptionsObjectKind<CLineBlock> g_lineKind{};

// A copy of `from` (the factory default when null) through the kind's
// hooks; null without them.
template <class T>
T* MakeObject(const OptionsObjectKind<T>& kind, const T* from) {
  return kind.make ? kind.make(from) : nullptr;
}

// Clears the slot as well, so a second call finds null and does nothing.
template <class T>
void FreeObject(const OptionsObjectKind<T>& kind, T*& slot) {
  if (slot && kind.free) kind.free(slot);
  slot = nullptr;
}

// The old object goes first, so the slot is null if the read throws. Without a read hook the
// record can't be understood, and the exception makes LoadBytes fall back to the defaults.
template <class T>
void ReadObject(const OptionsObjectKind<T>& kind, fc::CArchive& ar, T*& slot) {
  FreeObject(kind, slot);
  if (!kind.read) throw fc::CArchiveException(fc::CArchiveException::badSchema, "korvane.inb");
  slot = kind.read(ar);
}

// A missing object or hook fails the whole save instead of skipping the record, since loading
// expects every object in a fixed order.
template <class T>
void WriteObject(const OptionsObjectKind<T>& kind, fc::CArchive& ar, T* object) {
  if (!object || !kind.write) throw fc::CArchiveException(fc::CArchiveException::badSchema, "korvane.inb");
  kind.write(object, ar);
}

}  // namespace

G_TEXTSTYLE DefaultOptionsTextStyle() {
  return G_ArialTextStyle(-32, 0x22);
}

CBrenvikSettings::CBrenvikSettings() = default;

// Makes a deep copy: each default object is duplicated, so both settings can be destroyed
// independently. Objects absent in the source stay absent. The cached m_xyDataFormat is not
// carried over.
CBrenvikSettings::CBrenvikSettings(const CBrenvikSettings& o)
    : path(o.path), general(o.general), iso(o.iso), surface(o.surface), hull(o.hull), scatter(o.scatter),
      interpol(o.interpol), xy1d(o.xy1d), xy2d(o.xy2d) {
  if (o.defaultLayer) defaultLayer = MakeObject(g_layerKind, o.defaultLayer);
  if (o.defaultRect) defaultRect = MakeObject(g_rectKind, o.defaultRect);
  if (o.defaultEllipse) defaultEllipse = WithoutHandle(new CElipBlock(*o.defaultEllipse));
  if (o.defaultLine) defaultLine = MakeObject(g_lineKind, o.defaultLine);
  if (o.defaultText) defaultText = WithoutHandle(new CTextBlock(*o.defaultText));
}

CBrenvikSettings::~CBrenvikSettings() { DeleteObjects(); }

// Leaves all five pointers null, which lets SetDefaults call it on a live object and the
// destructor call it again later.
void CBrenvikSettings::DeleteObjects() {
  FreeObject(g_layerKind, defaultLayer);
  FreeObject(g_rectKind, defaultRect);
  if (defaultEllipse) defaultEllipse->Release();
  FreeObject(g_lineKind, defaultLine);
  if (defaultText) defaultText->Release();
  defaultEllipse = nullptr;
  defaultText = nullptr;
}

void CBrenvikSettings::SetDefaults() {
  // Offsets 16 to 47 of the general options are the view's run-time words.
  const GENERALOPTIONS kept = general;
  // Resets the user's settings but puts back the run-time words saved above. Of the words in that
  // range only gradientSteps gets a fixed value, 50.
  general = GENERALOPTIONS();
  general.runtimeFlag = kept.runtimeFlag;
  std::memcpy(general.handleRect, kept.handleRect, sizeof general.handleRect);
  general.gradientSteps = 50;
  std::memcpy(general.reserved, kept.reserved, sizeof general.reserved);

  const G_TEXTSTYLE font = DefaultOptionsTextStyle();
  XYZ_DefaultISOCONFIG(&iso);
  iso.header = ISOLEVEL{-1e99, 0.0, {0, 2, 0}, 255, 0, 0};
  for (ISOLEVEL& l : iso.levels) l = ISOLEVEL{0.0, 0.0, {0, 2, 0}, 255, 0, 0};
  iso.n = 0;
  iso.connection = 0;
  iso.labelFont = font;
  iso.labelFormat = 0;
  iso.labelOrientation = 8;
  iso.labelColor = 0;
  iso.labelBox = 0;
  iso.colorFilling = 0;
  iso.showTriangulation = 0;
  iso.showIsolines = 1;
  XYZ_DefaultSURFACECONFIG(&surface);
  XYZ_DefaultHULLCONFIG(&hull);
  hull.labelFont = font;
  XYZ_DefaultSCATTERCONFIG(&scatter);
  scatter.labelFont = font;
  XYZ_DefaultINTERPOLCONFIG(&interpol);
  xy1d = DefaultXYConfig(false);
  xy2d = DefaultXYConfig(true);

  // The old objects must be freed before their slots are overwritten, or they would leak. Layer,
  // rectangle and line stay null here if their hooks are not installed yet; the SetOptions...Kind
  // functions fill them in later for the global object.
  DeleteObjects();
  defaultLayer = MakeObject<CLayer>(g_layerKind, nullptr);
  defaultRect = MakeObject<CRectBlock>(g_rectKind, nullptr);
  defaultEllipse = WithoutHandle(new CElipBlock());
  defaultLine = MakeObject<CLineBlock>(g_lineKind, nullptr);
  defaultText = WithoutHandle(new CTextBlock());
}

// Makes the layer on demand, for settings whose defaults were built before the layer hooks
// arrived. It returns a reference, so there is no way to report a missing layer to the caller.
CLayer& CBrenvikSettings::DefaultLayer() {
  if (!defaultLayer) defaultLayer = MakeObject<CLayer>(g_layerKind, nullptr);
  // Only the diagram folder asks for the layer, and it installs the hooks.
  if (!defaultLayer) std::abort();
  return *defaultLayer;
}

// Zero means not read yet, so the profile is asked once and the answer kept. Only 9 and 10 are
// accepted. Another value, such as 7, shows the message and is replaced by the default in the
// profile too, so that the next start doesn't complain again.
int CBrenvikSettings::XYDataFormat() {
  if (m_xyDataFormat == 0) {
    m_xyDataFormat = util_get_profile_int("Settings", "XYDataFormat", kDefaultXYDataFormat);
    if (m_xyDataFormat != 9 && m_xyDataFormat != 10) {
      ShowMessage(kXYDataFormatMessage);
      m_xyDataFormat = kDefaultXYDataFormat;
      util_write_profile_int("Settings", "XYDataFormat", kDefaultXYDataFormat);
    }
  }
  return m_xyDataFormat;
}

void CBrenvikSettings::UpdateHandleRect(int dpiX, int dpiY) {
  // HORZRES / HORZSIZE is pixels per millimetre.
  int sx = int(general.handleSize * (dpiX / 25.4));
  // The conversion cuts off the fraction: a handleSize of 2 at 96 dpi is 7.56 pixels and gives 7,
  // so the rectangle runs from -7 to 7. The minimum of 1 keeps the rectangle from collapsing at
  // small sizes.
  int sy = int(general.handleSize * (dpiY / 25.4));
  if (sx < 1) sx = 1;
  if (sy < 1) sy = 1;
  general.handleRect[0] = -sx;
  general.handleRect[1] = -sy;
  general.handleRect[2] = sx;
  general.handleRect[3] = sy;
}

// Storing and loading must handle the same records in the same order, as nothing is searched for
// by tag. Loading writes straight into this object, so an exception leaves it partly changed;
// LoadBytes repairs that with SetDefaults.
void CBrenvikSettings::Serialize(fc::CArchive& ar) {
  uint8_t iso_bytes[ISOCONFIG_BYTES];
  uint8_t gen_bytes[kGeneralOptionsBytes];
  if (ar.IsStoring()) {
    fc::WriteRecordHeader(ar, REC_OPTIONS_VERSION, 2);
    const uint8_t version[2] = {uint8_t(kOptionsFileVersion & 0xFF), uint8_t(kOptionsFileVersion >> 8)};
    ar.Write(version, 2);
    fc::WriteRecordHeader(ar, REC_OPTIONS_ISOCONFIG, ISOCONFIG_BYTES);
    IsoConfigToBytes(&iso, iso_bytes);
    ar.Write(iso_bytes, ISOCONFIG_BYTES);
    fc::WriteRecordHeader(ar, REC_OPTIONS_GENERAL, kGeneralOptionsBytes);
    GeneralToBytes(general, gen_bytes);
    ar.Write(gen_bytes, kGeneralOptionsBytes);
    NewSerialize_SURFACECONFIG(ar, &surface);
    NewSerialize_HULLCONFIG(ar, &hull);
    NewSerialize_SCATTERCONFIG(ar, &scatter);
    NewSerialize_INTERPOLCONFIG(ar, &interpol);
    NewSerialize_XYCONFIG2(ar, &xy1d);
    NewSerialize_XYCONFIG2(ar, &xy2d);
    WriteObject(g_layerKind, ar, defaultLayer);
    WriteObject(g_rectKind, ar, defaultRect);
    defaultEllipse->NewSerialize(ar);
    WriteObject(g_lineKind, ar, defaultLine);
    defaultText->NewSerialize(ar);
    fc::NewSerializeEndMark(ar);
    return;
  }
  auto bad = [] { throw fc::CArchiveException(fc::CArchiveException::badSchema, "korvane.inb"); };
  uint16_t tag = 0;
  uint32_t size = 0;
  fc::ExpectRecordHeader(ar, REC_OPTIONS_VERSION, 2);
  uint8_t version[2];
  ar.ReadExact(version, 2);
  fc::ReadRecordHeader(ar, &tag, &size);
  if ((tag != REC_OPTIONS_ISOCONFIG && tag != REC_OPTIONS_ISOCONFIG_OLD) || size != ISOCONFIG_BYTES) bad();
  ar.ReadExact(iso_bytes, ISOCONFIG_BYTES);
  if (!IsoConfigFromBytes(iso_bytes, ISOCONFIG_BYTES, &iso)) bad();
  // The older record has the same size but is taken to show isolines regardless of what its bytes
  // hold.
  if (tag == REC_OPTIONS_ISOCONFIG_OLD) iso.showIsolines = 1;
  fc::ExpectRecordHeader(ar, REC_OPTIONS_GENERAL, kGeneralOptionsBytes);
  ar.ReadExact(gen_bytes, kGeneralOptionsBytes);
  GeneralFromBytes(gen_bytes, &general);
  NewSerialize_SURFACECONFIG(ar, &surface);
  NewSerialize_HULLCONFIG(ar, &hull);
  NewSerialize_SCATTERCONFIG(ar, &scatter);
  NewSerialize_INTERPOLCONFIG(ar, &interpol);
  NewSerialize_XYCONFIG2(ar, &xy1d);
  NewSerialize_XYCONFIG2(ar, &xy2d);
  ReadObject(g_layerKind, ar, defaultLayer);
  ReadObject(g_rectKind, ar, defaultRect);
  ReadObject(ar, defaultEllipse);
  ReadObject(g_lineKind, ar, defaultLine);
  ReadObject(ar, defaultText);
  fc::ExpectRecordHeader(ar, fc::REC_ENDMARK, 0);
}

// Returns 1 when the file was read and 0 when the defaults were taken instead. The path is set in
// both cases, so it names the requested file even if that doesn't exist.
int CBrenvikSettings::Load(const std::string& file) {
  path = AbsolutePath(file);
  // Only a regular file holds settings: a FIFO or device given in its
  // place reads as a file that is not there, without a wait.
  std::ifstream in;
  if (x_not_regular_input(path.c_str()).empty()) in.open(path, std::ios::binary);
  if (!in.is_open() || !in) {
    SetDefaults();
    return 0;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    SetDefaults();
    return 0;
  }
  return LoadBytes(bytes.data(), bytes.size());
}

int CBrenvikSettings::LoadBytes(const uint8_t* data, size_t n) {
  try {
    fc::CMemFile mem(data, n);
    fc::CArchive ar(&mem, fc::CArchive::load, 4096);
    Serialize(ar);
    ar.Close();
  } catch (const std::exception&) {
    // A damaged file leaves nothing half read: the complete defaults.
    SetDefaults();
    return 0;
  }
  return 1;
}

// A null file means korvane.inb in the options folder. Everything is serialized to memory first,
// so an exception there leaves the file on disk untouched; the empty buffer then leads to the same
// error message as a failed write.
int CBrenvikSettings::Save(const char* file) {
  path = file ? AbsolutePath(file) : OptionsHomeFolder() + "korvane.inb";
  std::vector<uint8_t> bytes;
  try {
    fc::CMemFile mem;
    {
      // The archive buffers its output, so it is closed before Detach takes the bytes out of the
      // memory file.
      fc::CArchive ar(&mem, fc::CArchive::store, 4096);
      Serialize(ar);
      ar.Close();
    }
    bytes = mem.Detach();
  } catch (const std::exception&) {
    bytes.clear();
  }
  if (bytes.empty() || !x_file_write_atomic(path.c_str(), bytes.data(), bytes.size(), nullptr)) {
    x_message_box_error_0(nullptr, "%s", x_get_text("korvane", "Can't write Global-Options-File KORVANE.INB"));
    return 0;
  }
  return 1;
}

namespace {
// Holds the global settings, null until first needed. The hook setters look here instead of
// calling GetBrenvikSettings, so installing a hook doesn't create the settings.
std::unique_ptr<CBrenvikSettings>& Slot() {
  static std::unique_ptr<CBrenvikSettings> s;
  return s;
}
}  // namespace

CBrenvikSettings& GetBrenvikSettings() {
  auto& s = Slot();
  if (!s) {
    s = std::make_unique<CBrenvikSettings>();
    // SetDefaults keeps the handle rectangle, so the one computed here for 96 dpi survives it.
    s->UpdateHandleRect(96, 96);
    s->SetDefaults();
  }
  return *s;
}

// Fills the default object only if the settings already exist without one; an object already there
// is kept. The rectangle and line setters work alike.
void SetOptionsLayerKind(const OptionsObjectKind<CLayer>& kind) {
  g_layerKind = kind;
  if (Slot() && !Slot()->defaultLayer) Slot()->defaultLayer = MakeObject<CLayer>(g_layerKind, nullptr);
}

void SetOptionsRectKind(const OptionsObjectKind<CRectBlock>& kind) {
  g_rectKind = kind;
  if (Slot() && !Slot()->defaultRect) Slot()->defaultRect = MakeObject<CRectBlock>(g_rectKind, nullptr);
}

void SetOptionsLineKind(const OptionsObjectKind<CLineBlock>& kind) {
  g_lineKind = kind;
  if (Slot() && !Slot()->defaultLine) Slot()->defaultLine = MakeObject<CLineBlock>(g_lineKind, nullptr);
}

void ReplaceBrenvikSettings(const CBrenvikSettings& other) {
  // The copy is complete before the swap, so other may be the current settings themselves. The old
  // object is destroyed on return, which ends the life of references obtained earlier from
  // GetBrenvikSettings.
  auto copy = std::make_unique<CBrenvikSettings>(other);
  Slot().swap(copy);
}

void SetOptionsHomeFolder(std::string (*provider)()) { g_homeProvider = provider; }

// The result ends with a slash, so callers can append a file name directly: a provider's "/opt/k"
// becomes "/opt/k/". An empty answer from the provider counts as none.
std::string OptionsHomeFolder() {
  if (g_homeProvider) {
    std::string dir = g_homeProvider();
    if (!dir.empty()) return dir.back() == '/' ? dir : dir + "/";
  }
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/Korvane/";
}

// Returns 1 if a file was loaded. A file named in the profile is tried first, then the one in the
// options folder, with a message for each failure. After a 0 the settings hold the defaults,
// because each failed Load sets them.
int LoadStartupOptions() {
  CBrenvikSettings& s = GetBrenvikSettings();
  char named[4096] = "";
  util_get_profile_string("Settings", "Global-Options-File", "", named, int(sizeof named));
  const std::string home = OptionsHomeFolder() + "korvane.inb";
  if (named[0]) {
    if (s.Load(named)) return 1;
    x_message_box_error_0(nullptr, "%s", "Can't load Global-Options-File");
    if (s.Load(home)) return 1;
    x_message_box_error_0(nullptr, "%s", "Can't load Global-Options-File KORVANE.INB");
    return 0;
  }
  // Without a file of its own a fresh installation starts silently.
  return s.Load(home);
}

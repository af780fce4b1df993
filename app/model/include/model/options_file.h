// The global options object and its file korvane.inb: the general options
// (snap grids, handle size, gradient stripes, double-click area, item-list
// timer), the default configuration records of new datasets and the five
// default page objects that new objects copy.
//
// File layout (a framework archive of tagged-field records, no header):
//   1  tag 9009, size 2      the 16-bit value 210 (skipped on reading)
//   2  tag 306, size 4184    the default ISOCONFIG byte for byte (262 read too,
//                            and then its show-isolines word becomes 1)
//   3  tag 261, size 60      the general options, fifteen int32
//   4..7                     SURFACECONFIG, HULLCONFIG, SCATTERCONFIG,
//                            INTERPOLCONFIG through the dataset library
//   8, 9                     XYCONFIG2 of 1D, then of 2D datasets
//   10..14                   layer, rectangle, ellipse, line, text block
//   15 tag 26, size 0        end
// Any other tag or size raises the archive's bad-schema exception; Load then
// leaves the complete defaults.
#pragma once
#include <cstdint>
#include <string>

#include "fc/fc_archive.h"
#include "lm_data/contour.h"
#include "lm_data/isoconfig.h"
#include "lm_data/xy.h"
#include "lm_data/xyz.h"
#include "model/model_export.h"

// Curves are stored as doubles unless the user chooses floats: floats keep
// only 24 bits, so times such as Unix seconds in 0.01 s steps, or any
// value with many digits, would come back changed.
constexpr int kDefaultXYDataFormat = 10;
inline constexpr const char* kXYDataFormatMessage = "XY-Dataset format incorrect. Set to default DOUBLE64";

class CElipBlock;
class CLayer;
class CLineBlock;
class CRectBlock;
class CTextBlock;

// The general-options record (fifteen 32-bit values, in file order; the
// comments give the byte offsets inside record 3).
struct GENERALOPTIONS {
  int32_t drawingGrid = 10;   // 0: snap grid of drawing objects, 0.1 mm
  int32_t diagramGrid = 50;   // 4: snap grid of diagram objects, 0.1 mm
  int32_t handleSize = 20;    // 8: size of object handles
  int32_t furtherSize = 20;   // 12: the options dialog always writes 20
  int32_t runtimeFlag = 0;    // 16: cleared by the view at run time
  int32_t handleRect[4] = {0, 0, 0, 0};  // 20: device pixels, set by the view
  int32_t gradientSteps = 50; // 36: stripes of colour gradients
  int32_t reserved[2] = {0, 0};  // 40: stored, never read
  int32_t dragWidth = 4;      // 48: double-click area, device pixels
  int32_t dragHeight = 4;     // 52
  int32_t dragDelay = 250;    // 56: milliseconds (timer 5 of the page view)
};

// Tags of the options file's own records.
enum : uint16_t { REC_OPTIONS_VERSION = 9009, REC_OPTIONS_ISOCONFIG = 306, REC_OPTIONS_ISOCONFIG_OLD = 262,
                  REC_OPTIONS_GENERAL = 261 };
constexpr uint16_t kOptionsFileVersion = 210;
constexpr uint32_t kGeneralOptionsBytes = 60;

class MODEL_API CBrenvikSettings {
 public:
  // Empty path and no default objects: the owner loads or resets at once.
  CBrenvikSettings();
  // Copies path, general options and records; copy-constructs each default
  // object (the copies carry no script handles).
  CBrenvikSettings(const CBrenvikSettings& other);
  CBrenvikSettings& operator=(const CBrenvikSettings&) = delete;
  ~CBrenvikSettings();

  // Reads the file at `path` (made absolute and remembered). 1; 0 with the
  // complete defaults when the file cannot be opened or is damaged anywhere.
  int Load(const std::string& path);
  // The same from bytes in memory (the path stays).
  int LoadBytes(const uint8_t* data, size_t n);
  // Writes the options to `path` (null: the user's home folder plus
  // "korvane.inb"), remembered as the path. The bytes go beside the file and
  // replace it only after a complete write, so a failure keeps the old file;
  // it shows "Can't write Global-Options-File KORVANE.INB" and gives 0.
  int Save(const char* path);
  // Resets every field and default object to the factory values (the
  // run-time words at offsets 16 to 47 of the general options stay).
  void SetDefaults();
  // Writes or reads the record sequence by the archive's direction.
  void Serialize(fc::CArchive& ar);

  // What the view does at each update: the handle rectangle of plus and
  // minus handleSize / HORZSIZE x HORZRES pixels (at least 1) for a device
  // of this resolution.
  void UpdateHandleRect(int dpiX, int dpiY);

  const std::string& GetPath() const { return path; }

  std::string path;
  GENERALOPTIONS general;
  ISOCONFIG iso{};
  SURFACECONFIG surface{};
  HULLCONFIG hull{};
  SCATTERCONFIG scatter{};
  INTERPOLCONFIG interpol{};
  XYCONFIG2 xy1d;  // new 1D datasets
  XYCONFIG2 xy2d;  // new 2D datasets
  // Default objects (no script handles); null only before SetDefaults/Load.
  CLayer* defaultLayer = nullptr;
  CRectBlock* defaultRect = nullptr;
  CElipBlock* defaultEllipse = nullptr;
  CLineBlock* defaultLine = nullptr;
  CTextBlock* defaultText = nullptr;

  // The layer every new diagram copies (made by SetDefaults or Load).
  CLayer& DefaultLayer();
  // The element type of new XY dataset data from Settings/XYDataFormat: 10
  // (8-byte doubles, the default) or 9 (4-byte floats); any other value is
  // set back to 10 with kXYDataFormatMessage. Read once; SetXYDataFormat
  // changes it for the run.
  int XYDataFormat();
  void SetXYDataFormat(int format) { m_xyDataFormat = format == 9 ? 9 : kDefaultXYDataFormat; }

 private:
  void DeleteObjects();
  int m_xyDataFormat = 0;
};

// How the options make, copy, store and free their default objects of the
// kinds above the page model (the diagram layer, the rectangle and the
// line): the folder that defines a kind installs its hooks when its library
// loads (the blocks folder the rectangle's and the line's, the diagram
// folder the layer's). A kind without hooks has no default object: storing
// the options fails and reading them keeps the defaults.
template <class T>
struct OptionsObjectKind {
  // A copy of `from`, or the factory default when null; no script handle.
  T* (*make)(const T* from);
  // A new object read from the archive, without a script handle (freed
  // again when reading throws).
  T* (*read)(fc::CArchive& ar);
  void (*write)(T* object, fc::CArchive& ar);
  void (*free)(T* object);
};
// The hooks of a page block class: copy- or default-constructed, stored
// with NewSerialize, freed with Release.
template <class T>
OptionsObjectKind<T> OptionsBlockKind() {
  OptionsObjectKind<T> kind;
  kind.make = [](const T* from) -> T* {
    T* block = from ? new T(*from) : new T();
    block->DropHandle();
    return block;
  };
  kind.read = [](fc::CArchive& ar) -> T* {
    T* block = new T();
    block->DropHandle();
    try {
      block->NewSerialize(ar);
    } catch (...) {
      block->Release();
      throw;
    }
    block->DropHandle();
    return block;
  };
  kind.write = [](T* block, fc::CArchive& ar) { block->NewSerialize(ar); };
  kind.free = [](T* block) { block->Release(); };
  return kind;
}
// Each also gives the application's options object, when it exists
// already, the default object it lacked.
MODEL_API void SetOptionsLayerKind(const OptionsObjectKind<CLayer>& kind);
MODEL_API void SetOptionsRectKind(const OptionsObjectKind<CRectBlock>& kind);
MODEL_API void SetOptionsLineKind(const OptionsObjectKind<CLineBlock>& kind);

// The application's options object (created with the defaults on first use).
MODEL_API CBrenvikSettings& GetBrenvikSettings();
// Replaces the application's options by a copy of `other` (set 16 of the
// Application object, after `other` loaded successfully).
MODEL_API void ReplaceBrenvikSettings(const CBrenvikSettings& other);

// The folder Save uses without a path (with a trailing "/"); the desktop
// program installs the user's home folder. Without one: $HOME/Korvane/.
MODEL_API void SetOptionsHomeFolder(std::string (*provider)());
std::string OptionsHomeFolder();

// The default text style of the options' records: Arial, height -32,
// weight 400, output precision 3, clip precision 2, quality 1, pitch and
// family 0x22, colour 0.
G_TEXTSTYLE DefaultOptionsTextStyle();

// Start-up: the file named by Settings/"Global-Options-File" (on failure the
// message "Can't load Global-Options-File" and then the home folder's
// korvane.inb, whose failure says "Can't load Global-Options-File
// KORVANE.INB"), else the home folder's file silently. 1 when loaded; the
// defaults otherwise.
MODEL_API int LoadStartupOptions();

// Stand-in of the application shell's global options object: the general
// options (snap grids, handle size, gradient stripes, drag settings) and the
// default page objects that new objects copy. The options file itself and
// its dialog come with the shell; until then the defaults are the factory
// values and the file is neither read nor written here.
#pragma once
#include <cstdint>
#include <memory>

#include "lm_data/xy.h"

class CElipBlock;
class CLayer;
class CLineBlock;
class CRectBlock;
class CTextBlock;

// The general-options record (fifteen 32-bit values, in file order).
struct GENERALOPTIONS {
  int32_t drawingGrid = 10;   // snap grid of drawing objects, 0.1 mm
  int32_t diagramGrid = 50;   // snap grid of diagram objects, 0.1 mm
  int32_t handleSize = 20;    // size of object handles
  int32_t furtherSize = 20;
  int32_t runtimeFlag = 0;
  int32_t handleRect[4] = {0, 0, 0, 0};  // device pixels, set by the view
  int32_t gradientSteps = 50; // stripes of colour gradients
  int32_t reserved[2] = {0, 0};
  int32_t dragWidth = 4;      // drag threshold, device pixels
  int32_t dragHeight = 4;
  int32_t dragDelay = 250;    // milliseconds (timer 5 of the page view)
};

class CBrenvikSettings {
 public:
  CBrenvikSettings();
  ~CBrenvikSettings();
  CBrenvikSettings(const CBrenvikSettings&) = delete;
  CBrenvikSettings& operator=(const CBrenvikSettings&) = delete;

  // Resets every field and default object to the factory values.
  void SetDefaults();
  // What the view does at each update: the handle rectangle of plus and
  // minus handleSize / HORZSIZE x HORZRES pixels (at least 1) for a device
  // of this resolution.
  void UpdateHandleRect(int dpiX, int dpiY);

  GENERALOPTIONS general;
  // Default objects (no script handles); null until SetDefaults.
  CElipBlock* defaultEllipse = nullptr;
  CRectBlock* defaultRect = nullptr;
  CTextBlock* defaultText = nullptr;
  CLineBlock* defaultLine = nullptr;

  // The layer every new diagram copies: rectangle (500, -1500, 1200, -500),
  // no frame, no fill. Made on first use, without a page.
  CLayer& DefaultLayer();
  // The configurations new script-made XY datasets take: one-dimensional
  // (x from start and step) and two-dimensional (own x values).
  XYCONFIG2 defaultXY1D, defaultXY2D;
  // The element type of new XY dataset data from Settings/XYDataFormat: 9
  // (4-byte) or 10 (8-byte); any other value is set back to 9 with the
  // message "XY-Dataset format incorrect. Set to default FLOAT32". Read
  // once; SetXYDataFormat changes it for the run.
  int XYDataFormat();
  void SetXYDataFormat(int format) { m_xyDataFormat = format == 10 ? 10 : 9; }

 private:
  std::unique_ptr<CLayer> m_defaultLayer;
  int m_xyDataFormat = 0;
};

// The application's options object (created on first use).
CBrenvikSettings& GetBrenvikSettings();

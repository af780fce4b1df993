// Script access to diagrams: the OBJ_LAYER and OBJ_XYDATASET class
// callbacks, and the method tables behind them. Each table row names a
// method id, the argument forms it accepts and its handler; the same rows
// check the arguments before a handler runs and drive the refusal tests.
#pragma once
#include <cstdint>
#include <string>

#include "obj/objreg.h"
#include "diagram/diagram_export.h"

struct Datum;
class CLayer;

namespace diagram {

// Argument forms, one letter per argument; alternatives are separated by
// '|' and an empty alternative means "no argument". "*" takes any count
// (the handler reads what it needs).
//   a  axis name: a string matrix (any element count, its first is read)
//   A  axis name with exactly one element
//   n  number: a real matrix with one element
//   r  real matrix of any size
//   s  string with one element
//   S  string matrix of any size
//   x  a number or a one-element string (the handler tells them apart)
struct ScriptCall;
using ScriptHandler = intptr_t (*)(ScriptCall& call);

struct ScriptMethod {
  int id;
  const char* forms;
  ScriptHandler handler;
};

// The call a handler sees: the object, the 1-based arguments, the status
// and the axis named by an axis-name argument (0 x, 1 y, 2 z, -1 another
// name or none).
struct ScriptCall {
  void* object;
  Datum* args;
  ObjStatus* status;
  int axis;
};

// Checks the arguments against the forms: 1 when they fit, else 0 with
// 0xE0000006 (no alternative of that count), 0xE0000008 (wrong type) or
// 0xE0000009 (wrong element count) in the status.
int CheckScriptArgs(const char* forms, Datum* args, ObjStatus* status);

// The ids every dataset kind shares (200 to 202 texts and visibility, 1001
// to 1003 layer and order, 300 and 301 named maps) on a dataset of any
// kind; 0 for other ids.
class CDataSet;
intptr_t DataSetCommonGet(CDataSet* d, int id, Datum* args, ObjStatus* status);
intptr_t DataSetCommonSet(CDataSet* d, int id, Datum* args, ObjStatus* status);
// The creation arguments of a dataset kind: least to most arguments, a
// string of one element first (its text in *text), reals after it. 0 with
// 0xE0000006, 0xE0000008 or 0xE0000009 in the status otherwise.
int DataSetCreationArgs(Datum* args, ObjStatus* status, int least, int most, std::string* text);
// Destruction by script: a dataset in a layer leaves it as one undo step
// and the layer is laid out again; a free one is released. 1.
intptr_t DataSetScriptDestroy(CDataSet* d);

// The tables, for tests: rows and count.
DIAGRAM_API const ScriptMethod* LayerGetTable(int* count);
DIAGRAM_API const ScriptMethod* LayerSetTable(int* count);
DIAGRAM_API const ScriptMethod* XYGetTable(int* count);
DIAGRAM_API const ScriptMethod* XYSetTable(int* count);

}  // namespace diagram

intptr_t ObjLayerCallback(void* object, int message, int method, Datum* args, ObjStatus* status);
intptr_t ObjXYDataSetCallback(void* object, int message, int method, Datum* args, ObjStatus* status);

// Lays a layer out as a page draws it: its axis labels and titles are
// measured on a graphics context of its own (nothing without a page).
DIAGRAM_API void LayoutLayer(CLayer* layer);
// Gives a document without a compound file (a new one) a scratch root
// storage, so that datasets can keep their points in its streams; 1 when
// the document has one afterwards. The scratch file has no name in the
// file system: saving copies it into the document's file.
class CZdxDoc;
DIAGRAM_API int EnsureDocumentStorage(CZdxDoc* doc);

// Registers OBJ_LAYER (4) and OBJ_XYDATASET (5); 1 on success.
int RegisterDiagramScriptTypes();


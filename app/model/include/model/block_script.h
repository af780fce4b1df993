// The script object protocol of page blocks: the common block get and set
// (ids 1 to 18, 1001, 1002), the fall-through to the named-map methods, the
// OBJ_ELLIPSE class callback and the registration of the page-model types.
#pragma once
#include <cstdint>

#include "obj/objreg.h"
#include "model/model_export.h"

class CBlock;

// Message 5 / 6 of any block after its own ids; unknown ids go on to the
// map methods (null / 0 without an error code when nobody knows them).
MODEL_API intptr_t BlockCommonGet(CBlock* block, int id, struct Datum* args, ObjStatus* status);
MODEL_API intptr_t BlockCommonSet(CBlock* block, int id, struct Datum* args, ObjStatus* status);
// What every block's script object does alike. Destroying: the owner
// removes the block (with its undo step), a block nobody holds is released;
// answers 1. A changed name: the block is marked modified and its former
// name recorded for undo (the library already holds the new one); answers 0.
MODEL_API intptr_t BlockScriptDestroy(CBlock* block);
MODEL_API intptr_t BlockScriptNameChanged(CBlock* block);
// The named-map methods 300 (get: the map of a name; set: attach a map
// under a name) and 301 (get: the names; set: remove a name).
intptr_t BlockMapGet(CBlock* block, int id, struct Datum* args, ObjStatus* status);
intptr_t BlockMapSet(CBlock* block, int id, struct Datum* args, ObjStatus* status);

intptr_t ObjEllipseCallback(void* object, int message, int method, struct Datum* args,
                            ObjStatus* status);

// Registers the page-model types that exist, in the application's order of
// registration, with their type numbers. The shell and the console host
// call it once at start; calling it again is harmless. A process without a
// language library gets the one of its environment's language first
// (UseDefaultResourceLanguage): the page model's texts come from it.
extern "C" MODEL_API int kv_register_page_model(void);

// Closes every document still open (pages, datasets, temporary files go with
// them): a host without windows calls it when its scripts have ended, as the
// desktop closes its documents on exit. Answers how many were closed.
extern "C" MODEL_API int kv_close_page_model(void);

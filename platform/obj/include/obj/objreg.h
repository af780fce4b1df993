// The script object registry: scripts hold the system's objects (documents,
// pages, layers, blocks, pens...) as integer handles. Each object type is
// registered once with a number, a name ("OBJ_LAYER") and one class
// callback; each handle maps to a native object of one type and keeps a
// name, a detached mark, an option value and a kept integer. The script
// built-ins that take script values live in the interpreter and reach a
// type's callback through objreg_call / objreg_call_type.
//
// Handles are numbers > 0 and are not reused while the process has fresh
// numbers left, so a stale handle resolves to nothing. Every function takes
// any handle, also 0, negative or destroyed ones, and answers those with its
// failure result. The registry may be used from any thread; callbacks run
// without its lock held, so they may call back into it.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "xlib/x_export.h"

X_BEGIN_DECLS

// The interpreter's value record; only passed through here.
struct Datum;

// Type numbers of the system's script objects.
enum ObjType {
  OBJ_APPLICATION = 1, OBJ_DOCUMENT = 2, OBJ_EDITOR = 3, OBJ_LAYER = 4, OBJ_XYDATASET = 5,
  OBJ_XYZDATASET = 6, OBJ_TEXT = 7, OBJ_RECT = 8, OBJ_ELLIPSE = 9, OBJ_LINE = 10, OBJ_LINK = 11,
  OBJ_PEN = 12, OBJ_MARKER = 13, OBJ_FONT = 14, OBJ_CONTAINER = 16, OBJ_OLEITEM = 17,
  OBJ_PAGE = 19, OBJ_HATCH = 20, OBJ_MAP = 22, OBJ_SYNEDITOR = 24, OBJ_TABLE = 25
};

// Messages of a class callback.
enum ObjMessage {
  OBJ_MSG_CREATE = 1,       // result: the new object's handle, 0 on failure
  OBJ_MSG_DESTROY = 2,      // result: 1
  OBJ_MSG_FIRST_CHILD = 3,  // result: a child handle or 0
  OBJ_MSG_NEXT_CHILD = 4,   // result: as 3
  OBJ_MSG_GET = 5,          // result: a new 1-based value array (struct Datum*) or null
  OBJ_MSG_SET = 6,          // result: 1 on success, 0 on failure
  OBJ_MSG_NAME_CHANGED = 7  // the new name is the first argument; result 0
};

// Status record of a class callback: the callee sets `error` (0 or an
// 0xE00000nn code) on failure; `nargs` is the number of script arguments.
typedef struct ObjStatus {
  int32_t error;
  int32_t nargs;
} ObjStatus;

// Class callback: (native object (null for create), message, method id,
// 1-based argument array, status). The result is pointer-sized so that the
// get message can return its value array (cast from struct Datum*).
typedef intptr_t (*ObjClassCallback)(void* object, int message, int method, struct Datum* args,
                                     ObjStatus* status);

// Longest type name, terminator included; type-name buffers need this size.
#define OBJREG_TYPE_NAME_SIZE 80

// ---- types

// Registers a type. Registering the same number with the same name again
// replaces the callback (libraries that offer a type for hosts without the
// main program do that). 1 on success; 0 for a number <= 0, a null, empty
// or too long name, a number registered under another name, a name taken by
// another number, or exhausted memory.
X_API int objreg_register_type(int type, const char* name, ObjClassCallback callback);
// The number of the type with this name (exact comparison), or 0.
X_API int objreg_find_type(const char* name);
// The name of a type number into buf (size bytes, at most 79 characters);
// 1 when registered, else 0 with buf empty.
X_API int objreg_get_type_name_of(int type, char* buf, size_t size);
// The callback of a type number, or null.
X_API ObjClassCallback objreg_get_type_callback(int type);
// Registered types in registration order: the count, and the number at a
// 0-based index (0 when out of range).
X_API int objreg_type_count(void);
X_API int objreg_type_at(int index);

// ---- handles

// A new handle (> 0) for a native object of the type, with a name (copied;
// null for none). The type need not be registered yet. 0 for a type <= 0
// or when memory runs out.
X_API int objreg_create_handle(int type, void* object, const char* name);
// Removes the handle; 1 when it existed. The object itself is the caller's.
X_API int objreg_destroy_handle(int handle);
// The native object, or null.
X_API void* objreg_lookup(int handle);
// The native object only when the handle's type has this name, else null.
X_API void* objreg_lookup_typed(int handle, const char* type_name);
// The type number of the handle, or 0.
X_API int objreg_get_type(int handle);
// The type name into buf (usually OBJREG_TYPE_NAME_SIZE bytes). 1 when the
// handle is valid (buf empty if its type is not registered); 0 otherwise,
// and buf is then empty, so that comparing it with a type name fails.
X_API int objreg_get_type_name(int handle, char* buf, size_t size);
// Sets the kept name (copied; null clears it). 1, or 0 for a wrong handle or
// exhausted memory (the old name stays).
X_API int objreg_set_name(int handle, const char* name);
// The kept name into buf, cut to size - 1 characters; 1 for a valid handle,
// else 0; buf is empty when there is no name or no handle.
X_API int objreg_get_name(int handle, char* buf, size_t size);
// Marks the handle's object as detached (1: it has left its document and
// lives on in undo records) or attached again (0). Detached handles still
// resolve for native code, are skipped by handle enumeration and refuse
// objreg_call. 1, or 0 for a wrong handle.
X_API int objreg_set_detached(int handle, int flag);
X_API int objreg_is_detached(int handle);  // 1 or 0 (also for a wrong handle)
// Option value and kept integer of a handle (both 0 for a new handle).
// The setters give 1, or 0 for a wrong handle; the getters 0 for a wrong handle.
X_API int objreg_set_options(int handle, int value);
X_API int objreg_get_options(int handle);
X_API int objreg_set_value(int handle, int value);
X_API int objreg_get_value(int handle);
// The first handle (lowest number) bound to this native object, or 0.
X_API int objreg_find_handle(const void* object);

// Enumeration: the smallest attached handle of the type (0: any type) that
// is greater than `after`; pass 0 to start; 0 at the end. Destroying the
// handle just returned does not disturb the walk.
X_API int objreg_next_handle(int type, int after);
// Number of live handles of the type (0: of all types), detached ones included.
X_API int objreg_handle_count(int type);

// ---- reaching a class callback

// Calls the callback of the handle's type with its native object. 1 when
// it was called (its result in *result when result is not null); 0 (and
// *result 0) for a wrong or detached handle or a type without callback.
X_API int objreg_call(int handle, int message, int method, struct Datum* args, ObjStatus* status,
                      intptr_t* result);
// Calls a type's callback with a null object (the create message). 1 when
// called, 0 for an unregistered type.
X_API int objreg_call_type(int type, int message, int method, struct Datum* args, ObjStatus* status,
                           intptr_t* result);

// ---- refusals that say why

// A callback that refuses a call for a reason its answer cannot tell (a
// text that the object's stored form could not hold, a page name the page
// cannot take) leaves the reason for its caller and answers 0, the refused
// call's result. With `code` 0 the refusal is an ordinary failure of the
// method (it answers 0 and the script goes on; the interpreter says the
// reason beside it as a warning); with an error code the code goes into
// the status (the script's error, whose text then holds the reason). The
// reason is the system's text (UTF-8, in the interface's language, as
// x_said gives it; copied, at most 255 bytes); the interpreter converts it
// once where it enters a script's error text. It is the calling thread's
// and goes with the next objreg_call or objreg_call_type.
X_API intptr_t objreg_refuse(ObjStatus* status, int32_t code, const char* reason);
// The reason left with `code` (0 for a refusal without an error code) into
// buf (size bytes, cut to fit); 1 when there was one, else 0 with buf
// empty. Taking clears it.
X_API int objreg_take_reason(int32_t code, char* buf, size_t size);

// ---- objects handed to the caller

// A callback that hands its caller an object to keep (a block taken out of
// what held it, which nothing else will free) names it here; the caller
// takes the names after the call and frees those objects when it ends, as
// the ones it made. The calling thread's.
X_API void objreg_hand_over(int handle);
// Each handle handed over since the last take, into fn, then forgets them.
X_API void objreg_take_handed(void (*fn)(int handle, void* arg), void* arg);

// Renames an object: sets the kept name, then tells the object (message
// OBJ_MSG_NAME_CHANGED with the script's arguments). An object that refuses
// the name (an error in the status, or objreg_refuse without one) keeps its
// old one: the registry's name is restored. 1, or 0 for a wrong handle or exhausted memory (the name
// stays as it was). A detached object's name is set without telling it.
X_API int objreg_rename(int handle, const char* name, struct Datum* args, ObjStatus* status);

X_END_DECLS

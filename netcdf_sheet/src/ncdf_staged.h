// Files made by nc_create are written beside their name and put in its
// place only when nc_close has written them whole: a write that fails (a
// full disk, a file-size limit) leaves the file that was there before.
#pragma once

#include "lm_sl/ql_value.h"

namespace ncdf {

// As lm_nc::nccreate, writing to a new file beside `path`; the id or -1
// (logged, naming the file, when no file can be made beside it: never
// written in place of the old one). `owner`: the outermost context of the
// script that calls it.
int staged_create(const char* path, int mode, ScriptContext* owner);
// nc_close: closes the id; a file made by nc_create then takes its name.
// 0 or -1, with a message when the file was not put in place.
int staged_close(int id);
// nc_abort: closes the id; a file made by nc_create is dropped.
int staged_abort(int id);
// The name given to nc_create for a file it made and not yet closed, else null.
const char* staged_name(int id);
// Call before a write on `id`; then write_result with what it answered:
// the first failed write of a file made by nc_create says why, once.
void before_write();
int write_result(const char* function, int id, int rc);
// A file belongs to the run that made it (ql_current_run): when that run
// ends on an error while the file is open, the file is dropped there and
// then, said with the line the script stopped at, and the file under the
// name stays.
//
// The context `ctx` ends: the files its scripts made and never closed are
// put in place when all their writes went through and no script was
// stopped by the user while they were open, else dropped; either is
// logged, naming the file.
void staged_context_end(ScriptContext* ctx);

}  // namespace ncdf

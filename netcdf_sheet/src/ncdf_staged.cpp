#include "ncdf_staged.h"

#include <sys/stat.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "lm_sl/ql_extension.h"
#include "lm_sl/quillet.h"
#include "nc/lm_nc.h"
#include "xlib/x_atomic.h"
#include "xlib/x_crossing.h"
#include "xlib/x_mem.h"
#include "xlib/x_text.h"
#include "xlib/x_utf8.h"
#include "xlib/x_reason.h"

namespace ncdf {
namespace {

struct Staged {
  std::string target;            // the name the script gave (Windows-1252)
  std::string native;            // the same in the system's UTF-8, for messages
  x_atomic_file* file = nullptr;  // the file written, beside the target
  ScriptContext* owner = nullptr;  // the outermost context of the script that made it
  int run = 0;                   // ql_current_run(owner) when it was made
  int interrupts = 0;            // ql_interrupt_count(owner) when it was made
  bool failed = false;           // a write failed and said so
};

// Only the user-interface thread runs scripts that reach lm_ncdf. A file a
// script never closed is settled when its context ends (staged_context_end);
// what is left at the end of the program goes without a trace.
struct StagedFiles {
  std::map<int, Staged> files;
  ~StagedFiles() {
    for (auto& f : files) x_atomic_abort(f.second.file);
  }
};

std::map<int, Staged>& staged() {
  static StagedFiles all;
  return all.files;
}

std::string native_path(const char* path) {
  // Through the door of file names, so that the file is the one every other
  // route names (a name that lost a character is refused before this).
  const std::optional<xtext::SystemName> name = xtext::to_system_name(xtext::ScriptText::of_bytes(path));
  return name ? name->utf8() : std::string(path);
}

std::string reason() {
  // A system error (a positive status: errno) in the interface's language,
  // as every other writer says it.
  if (const int status = lm_nc::nclaststatus(); status > 0) return x_reason(status);
  const char* why = lm_nc::nclasterror();
  return why ? why : "the netCDF library refused it";
}

// Closes a file nc_create made and puts it under its name; false, with the
// reason logged, when it cannot be written whole (the old file then stays).
bool put_in_place(int id, Staged& s, const char* function) {
  lm_nc::ncclearerror();
  if (lm_nc::ncclose(id) == -1) {
    x_atomic_abort(s.file);
    if (!s.failed) x_log_error(x_said("%s: %s cannot be written: %s"), function, s.native.c_str(), reason().c_str());
    x_log_error(x_said("%s: %s is not replaced"), function, s.native.c_str());
    return false;
  }
  if (s.failed) {
    // Data the script was told were refused are missing from the file.
    x_atomic_abort(s.file);
    x_log_error(x_said("%s: %s is not replaced"), function, s.native.c_str());
    return false;
  }
  x_error* err = nullptr;
  if (!x_atomic_commit(s.file, &err)) {
    x_log_error(x_said("%s: %s cannot be written: %s"), function, s.native.c_str(), x_reason(x_error_get_code(err)));
    x_error_free(err);
    return false;
  }
  return true;
}

// The run that made files stopped on an error: they were left half-filled,
// and the files under their names stay. Runs that only used them (a later
// statement at the console, another client's call) do not count.
void drop_files_of_failed_run(ScriptContext* root, int run, int line) {
  for (auto it = staged().begin(); it != staged().end();) {
    if (it->second.owner != root || it->second.run != run) {
      ++it;
      continue;
    }
    const int id = it->first;
    Staged s = std::move(it->second);
    it = staged().erase(it);
    lm_nc::ncabort(id);
    x_atomic_abort(s.file);
    if (line > 0)
      x_log_error(x_said("nc_create: %s was never closed (nc_close) and is dropped: the script stopped on an error at "
                  "line %d while it was open"),
                  s.native.c_str(), line);
    else
      x_log_error(x_said("nc_create: %s was never closed (nc_close) and is dropped: the script stopped on an error "
                  "while it was open"),
                  s.native.c_str());
  }
}

}  // namespace

int staged_create(const char* path, int mode, ScriptContext* owner) {
  // A name that lost a character is never a file: the library's create
  // refuses it and says so.
  if (xtext::ScriptText::of_bytes(path).lost_a_character()) return lm_nc::nccreate(path, mode);
  const std::string native = native_path(path);
  struct stat st;
  const bool no_clobber = (mode & 4) != 0;
  // The library's own refusals (no-clobber over a file, bits it does not
  // take) come as they would without the temporary file.
  if (no_clobber && lstat(native.c_str(), &st) == 0) return lm_nc::nccreate(path, mode);
  // Written like every file replaced whole: beside the file a link names,
  // with the old file's permissions and owner.
  x_error* err = nullptr;
  x_atomic_file* file = x_atomic_open(native.c_str(), &err);
  if (!file) {
    // Never written in place instead: the old file would be gone at once,
    // and the library removes the name (a link too) when its create fails.
    // A target refused as such (read-only, a FIFO or device, another
    // user's file in a sticky folder, a folder that takes no new file) is
    // said in those words; the system's reasons as they come.
    const int code = x_error_get_code(err);
    if (native + ": " + x_reason(code) == x_error_get_message(err))
      x_log_error(x_said("nc_create: %s cannot be written: %s"), native.c_str(), x_reason(code));
    else
      x_log_error("nc_create: %s", x_error_get_message(err));
    x_error_free(err);
    return -1;
  }
  if (no_clobber) x_atomic_no_replace(file);
  // libnetcdf truncates the file it is given and writes into it, so the
  // permissions set on it stay.
  lm_nc::ncclearerror();
  const int id = lm_nc::nccreate_native(x_atomic_temp(file), mode & ~4);
  if (id < 0) {
    x_atomic_abort(file);
    // The system refusing the new file's first bytes (a full disk, a quota)
    // is said as a refused write is; a mode the library does not take stays
    // the script's to test, as other refusals of arguments.
    if (lm_nc::nclaststatus() > 0)
      x_log_error(x_said("nc_create: %s cannot be written: %s"), native.c_str(), reason().c_str());
    return -1;
  }
  staged()[id] = Staged{path, native, file, owner, ql_current_run(owner), ql_interrupt_count(owner), false};
  ql_on_run_failed(owner, drop_files_of_failed_run);
  return id;
}

void before_write() { lm_nc::ncclearerror(); }

int write_result(const char* function, int id, int rc) {
  if (rc != -1) return rc;
  auto it = staged().find(id);
  // Refusals of the call itself (a bad index, a variable that is not
  // there) are the script's to test; the system refusing the file's bytes
  // loses the file.
  if (it == staged().end() || it->second.failed || lm_nc::nclaststatus() <= 0) return rc;
  it->second.failed = true;
  x_log_error(x_said("%s: %s cannot be written: %s"), function, it->second.native.c_str(), reason().c_str());
  return rc;
}

int staged_close(int id) {
  auto it = staged().find(id);
  if (it == staged().end()) return lm_nc::ncclose(id);
  Staged s = std::move(it->second);
  staged().erase(it);
  return put_in_place(id, s, "nc_close") ? 0 : -1;
}

const char* staged_name(int id) {
  auto it = staged().find(id);
  return it == staged().end() ? nullptr : it->second.target.c_str();
}

int staged_abort(int id) {
  auto it = staged().find(id);
  const int rc = lm_nc::ncabort(id);
  if (it != staged().end()) {
    x_atomic_abort(it->second.file);
    staged().erase(it);
  }
  return rc;
}

void staged_context_end(ScriptContext* ctx) {
  // A file is judged by what happened to it, not by other scripts of the
  // context: one whose writes all went through is put in place as if it
  // had been closed; one with a refused write, or open when the user
  // stopped a script, may lack what was meant to be in it, and the file
  // under the name stays. Either way it is said, naming the file.
  const int interrupts = ql_interrupt_count(ctx);
  for (auto it = staged().begin(); it != staged().end();) {
    if (it->second.owner != ctx) {
      ++it;
      continue;
    }
    const int id = it->first;
    Staged s = std::move(it->second);
    it = staged().erase(it);
    const char* why = s.failed                      ? "a write to it failed"
                      : interrupts > s.interrupts ? "a script was interrupted while it was open"
                                                  : nullptr;
    if (why) {
      lm_nc::ncabort(id);
      x_atomic_abort(s.file);
      x_log_error(x_said("nc_create: %s was never closed (nc_close) and is not replaced: %s"), s.native.c_str(), why);
      continue;
    }
    if (put_in_place(id, s, "nc_create"))
      x_log_info(x_said("nc_create: %s was never closed (nc_close); it is closed and written at the script's end"),
                 s.native.c_str());
    else
      x_log_error(x_said("nc_create: %s was never closed (nc_close)"), s.native.c_str());
  }
}

}  // namespace ncdf

// Measurement files to netCDF: the MDF converter and what it shares with
// the FEVIS converter (the netCDF target file written beside the real one,
// the hooks for progress and cancel).
#pragma once
#include <functional>
#include <string>
#include "mdf/mdf_export.h"

struct x_atomic_file;

namespace mdfconv {

// What a converter asks of its caller while it runs.
struct Hooks {
  // Polled between blocks of records: true stops the conversion.
  std::function<bool()> cancel;
  // A progress text (Windows-1252) for the caller's window, at most twice a
  // second.
  std::function<void(const std::string&)> progress;
  // Time channels as double variables (the default keeps every channel a
  // float, which loses sub-millisecond steps after about two hours).
  bool double_time = false;
};

// A netCDF file that appears under its name only when it is complete: the
// data go to a temporary file beside the target, renamed over it by commit
// and removed otherwise (also when the object goes away uncommitted). As
// every file replaced whole, a symbolic link stays and the old file's
// permissions are kept.
class MDF_API NcTarget {
 public:
  NcTarget() = default;
  NcTarget(const NcTarget&) = delete;
  NcTarget& operator=(const NcTarget&) = delete;
  ~NcTarget() { discard(); }
  // Creates the temporary file for the system path `path` (UTF-8) with the
  // create mode of nccreate; with the no-clobber bit 4 an existing target
  // is refused. The netCDF id, or -1 with `error` set.
  int create(const std::string& path, int mode, std::string* error);
  // The same temporary file for a writer of the caller's own: a file
  // descriptor open for writing (the target keeps it), or -1 with `error`.
  int create_file(const std::string& path, int mode, std::string* error);
  int id() const { return id_; }
  // Closes the file and renames it over the target; false (and the
  // temporary file removed) on failure. A cancel the hooks report once the
  // file is closed, before the rename, drops it ("cancelled"): a cancel
  // leaves the old file, and a file renamed into place is a finished one.
  bool commit(std::string* error, const Hooks* hooks = nullptr);
  // Closes and removes the temporary file; nothing happens after a commit.
  void discard();

 private:
  // The temporary file; false with `error` set.
  bool make_temp(const std::string& path, int mode, std::string* error);
  int id_ = -1;
  x_atomic_file* file_ = nullptr;
  std::string target_native_;
};

// Converts an MDF file into a new netCDF file: one dimension per channel
// group, one float variable per channel, the descriptions as attributes.
// Paths are the system's (UTF-8); scripts convert theirs before they call.
// 1 when converted, 0 otherwise (`error`, when not null, then says why in
// UTF-8, naming files as the system does; a cancel leaves it "cancelled").
// No netCDF file is left behind on failure.
MDF_API int mdf_to_netcdf(const std::string& mdf_path, const std::string& nc_path, int create_mode, const Hooks& hooks,
                  std::string* error = nullptr);

// A text made a valid netCDF variable name the converter's way: at most 125
// characters, "_" before a leading digit, German umlauts and sharp s
// spelled out with their base letters, anything else not a letter or digit
// "_".
MDF_API std::string valid_name(const std::string& text);

// The maker lines written as "Source".
const char* maker_line();
MDF_API const char* short_maker_line();

}  // namespace mdfconv

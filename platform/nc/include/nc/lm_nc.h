// lm_nc: the netCDF access layer every importer and the worksheet library
// use. It is the netCDF version-2 interface of libnetcdf under our own
// namespace, plus a few operations of its own (error options, the path of
// an open id, variable copy, named options).
//
// Contract shared by every operation:
// - Failure returns -1 and never ends the process: the layer switches
//   libnetcdf's "exit on error" off when it loads the library and never
//   lets it on. With error option 2 (verbose) libnetcdf prints a line to
//   stderr per failure.
// - libnetcdf comes into the process with the first call that needs it
//   (ClassicWriter and the options below never do). When it cannot be
//   loaded, that call and every later one fails, and the first prints
//   "netCDF cannot be loaded: <reason>" to stderr (see ncloaderror).
// - Texts given and returned (paths, dimension, variable and attribute
//   names) are Windows-1252, the system's own code page; the layer converts
//   them to UTF-8 for libnetcdf and back. A name read from a file is taken as
//   UTF-8 when it is valid UTF-8, else as Windows-1252 bytes. Char data and
//   the bytes of char attributes pass unchanged; writers of texts into char
//   attributes convert them with ncchar_to_file, readers with
//   ncchar_from_file (below).
// - Dimension, variable and attribute numbers count from 0; variable -1
//   stands for the global attributes. Types: 1 byte, 2 char, 3 short,
//   4 long (32 bits), 5 float, 6 double; data buffers hold those C types,
//   last dimension fastest.
// - Name buffers hold kNameSize bytes: longer names read from a file are
//   cut there. Dimension-number buffers hold kMaxVarDims numbers; a variable
//   with more dimensions gives -1 instead of overrunning them.
// - A null output pointer skips that output; a null input text gives -1.
// - Not thread-safe: libnetcdf's error state is process-wide. Use it from
//   one thread (the user-interface thread).
#pragma once
#include <cstddef>
#include <string>

#include "nc/nc_export.h"

namespace lm_nc {

inline constexpr int kNameSize = 128;    // name buffers, terminator included
inline constexpr int kMaxVarDims = 100;  // dimension-number buffers
inline constexpr int kPathSize = 1024;   // ncfilename buffer

enum NcType { kByte = 1, kChar = 2, kShort = 3, kLong = 4, kFloat = 5, kDouble = 6 };
inline constexpr int kGlobal = -1;    // variable id of the global attributes
inline constexpr int kNoFill = 256;   // ncsetfill mode without fill values
inline constexpr int kVerbose = 2;    // error option: print each failure

// ---- files

// A new file in define mode; its id. Mode bits: 4 no-clobber, 0x800 share,
// 0x200 64-bit offsets, 0x20 64-bit data, 0x1000 netCDF-4, 0x100 classic
// model. The converters' legacy bits 0x1, 0x2, 0x8, 0x10 and 0x10000 are
// dropped, any of them asking for 64-bit offsets (65547: clobber, 64-bit
// offsets); any other bit gives -1.
NC_API int nccreate(const char* path, int mode);
// As nccreate, with the path as the file system spells it (not converted
// from Windows-1252): for a temporary file made beside a target, which a
// symbolic link may have led into any folder.
NC_API int nccreate_native(const char* path, int mode);
// A file kept only in memory (nothing reaches the disk); for tests and fuzzing.
NC_API int nccreate_diskless(const char* path);
// Opens a file: mode 0 read-only, 1 read-write (0x800 share may be added).
NC_API int ncopen(const char* path, int mode);
NC_API int ncredef(int id);  // enter define mode; 0 or -1
NC_API int ncendef(int id);  // leave define mode
NC_API int ncclose(int id);
NC_API int ncsync(int id);   // flush to disk
NC_API int ncabort(int id);  // close, discarding changes of a define mode in progress
// The counts and the record dimension (-1 when the file has none); 0 or -1.
NC_API int ncinquire(int id, int* ndims, int* nvars, int* ngatts, int* recdim);
// Fill mode 0 (fill) or kNoFill; the previous mode.
NC_API int ncsetfill(int id, int mode);

// ---- dimensions

NC_API int ncdimdef(int id, const char* name, long length);  // length 0: the record dimension
NC_API int ncdimid(int id, const char* name);
NC_API int ncdiminq(int id, int dim, char* name, long* length);
NC_API int ncdimrename(int id, int dim, const char* name);

// ---- variables

NC_API int ncvardef(int id, const char* name, int type, int ndims, const int* dimids);
NC_API int ncvarid(int id, const char* name);  // -1 when there is none
NC_API int ncvarinq(int id, int var, char* name, int* type, int* ndims, int* dimids, int* natts);
NC_API int ncvarrename(int id, int var, const char* name);
NC_API int ncvarput1(int id, int var, const long* index, const void* value);
NC_API int ncvarget1(int id, int var, const long* index, void* value);
NC_API int ncvarput(int id, int var, const long* start, const long* count, const void* data);
NC_API int ncvarget(int id, int var, const long* start, const long* count, void* data);

// ---- attributes

// Creates or replaces; for char the length counts the bytes given.
NC_API int ncattput(int id, int var, const char* name, int type, int length, const void* data);
NC_API int ncattinq(int id, int var, const char* name, int* type, int* length);  // 0, -1 when absent
NC_API int ncattget(int id, int var, const char* name, void* data);  // the whole value; 0 or -1
NC_API int ncattname(int id, int var, int n, char* name);
// The number of the attribute a name finds, as every call by name finds it;
// -1 when it finds none.
NC_API int ncattnum(int id, int var, const char* name);
NC_API int ncattrename(int id, int var, const char* name, const char* new_name);  // 0 or -1
NC_API int ncattdel(int id, int var, const char* name);  // 0 or -1

// Texts in char attributes. Every netCDF reader on Linux takes them as
// UTF-8, so a Windows-1252 text of the system goes into a file as UTF-8
// (zero bytes stay zero bytes). Files written on Windows hold Windows-1252
// bytes: a text read from a file is taken as UTF-8 when it is well-formed
// UTF-8 holding a non-ASCII character, else as Windows-1252 as it stands.
// A text written and read back is the text written.
NC_API std::string ncchar_to_file(const char* text, size_t length);
// The Windows-1252 text of the `length` bytes of a char attribute, up to the
// first zero byte.
NC_API std::string ncchar_from_file(const char* bytes, size_t length);

// ---- operations of this layer

// -1 returns the options in force and changes nothing. Otherwise sets them
// and returns the previous ones: 0 quiet, 2 verbose. The "exit on error"
// bit 1 is accepted and ignored, so no failure ever ends the process.
NC_API int ncseterroptions(int options);
// 0 when the file holds all the data of variable `var` (or cannot tell:
// netCDF-4 files, files open for writing), -1 when a classic file opened
// for reading is cut short before the variable's data ends. Reads of such a
// variable (ncvarget, ncvarget1) give -1 too; callers check first to refuse
// before they allocate for what the header claims.
NC_API int ncvarcomplete(int id, int var);
// The path of an open id into a buffer of kPathSize bytes (cut to fit); 0 or -1.
NC_API int ncfilename(int id, char* buffer);
// Copies variable `var` of file `in` (definition, attributes and data) into
// file `out`, which must be in define mode; 0 or -1.
NC_API int ncvarcopy(int in, int var, int out);
// Named options (names compared without case):
//   "fill"    the fill mode, 0 or kNoFill (set returns the previous mode);
//   "format"  read-only: 1 classic, 2 64-bit offsets, 3 netCDF-4,
//             4 netCDF-4 classic model, 5 64-bit data.
// Unknown names, a refused value or setting "format" give -1.
NC_API int ncsetoption(int id, const char* option, int value);
NC_API int ncgetoption(int id, const char* option);

// The reason of the last failure the library reported ("File too large",
// "NetCDF: Not a valid ID", ...), or null when it reported none since
// ncclearerror; callers clear it before the calls whose failure they explain.
NC_API const char* nclasterror();
NC_API void ncclearerror();
// Its status: 0 none, above 0 a system error (errno: a full disk, a file
// size limit), below 0 the library's own.
NC_API int nclaststatus();

// "netCDF cannot be loaded: <reason>" once loading libnetcdf failed, else
// null (loaded, or not tried yet).
NC_API const char* ncloaderror();
// Other names to load libnetcdf from, separated by ':', before its first
// use: for a system that keeps it under another name, and for tests. 0 on
// success; -1 for a null list or once loading has started.
NC_API int nclibrarynames(const char* sonames);

// ---- netCDF-4 types: ubyte 7, ushort 8, uint 9, int64 10, uint64 11, string 12

inline constexpr int kString = 12;
// The values of a variable or attribute of any numeric type (the six
// classic ones and netCDF-4's unsigned and 64-bit ones) as doubles; 0 or -1.
// A scalar variable takes no start and count (null is fine).
NC_API int ncvarget_double(int id, int var, const long* start, const long* count, double* data);
NC_API int ncattget_double(int id, int var, const char* name, double* data);
// A string attribute's texts joined by line feeds, as Windows-1252 (UTF-8
// texts converted), in a buffer to release with x_free; null on failure.
NC_API char* ncattget_text(int id, int var, const char* name);
// "byte", "char", ... "string" for the type codes 1 to 12, else "user-defined".
NC_API const char* nctypename(int type);

}  // namespace lm_nc

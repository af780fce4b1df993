// The MDF library of lm_mdf: reading, writing and sorting MDF 2.x
// measurement files.
//
// A file is a graph of blocks joined by 32-bit file offsets. Opening a file
// loads its whole description into memory; handles for the file, its channel
// groups and its channels then position on records and return each channel
// value as a physical number through the channel's conversion.
//
// Every operation returns a status: 0 success, positive values are notices
// (1 record out of range, 5 already sorted, 1000 to 1011 not found),
// negative values are errors. Outputs are valid only on success. Texts
// returned live as long as the handle they came from. The first error
// becomes the sticky status: every later operation except the init, exit,
// level and close operations returns it until MDF_Init. Every failure is
// logged to the event log (category 2, source "MDF-ERROR MESSAGE"), except
// the notices 1 (record out of range), 1004 (no conversion) and 1006 (no
// trigger block).
//
// Paths are file-system paths (UTF-8 here). The library is single-threaded:
// one global state per process.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "xlib/x_export.h"

X_BEGIN_DECLS

typedef struct MdfFile MdfFile;
typedef struct MdfGroup MdfGroup;
typedef struct MdfChannel MdfChannel;

// Open modes of files and groups.
enum { MDF_READ = 0, MDF_UPDATE = 1, MDF_CREATE = 2 };
// Seek modes.
enum { MDF_SEEK_SET = 0, MDF_SEEK_REL = 16 };

// Resets all global state (level 1). The program identifier (at most 8
// characters) goes into files made here; null gives "MDFLIB".
X_API int16_t MDF_Init(const char* program_id);
// Closes every file (pending writes are skipped while the sticky status is
// set), frees everything; level 0.
X_API int16_t MDF_Exit(void);
// Nested use: PushLevel initialises when needed and raises the level;
// PopLevel closes every file opened at the current level or above and lowers
// it (at level 1 it acts as MDF_Exit).
X_API int16_t MDF_PushLevel(void);
X_API int16_t MDF_PopLevel(void);

// Opens a file: MDF_READ, MDF_UPDATE (records may be rewritten; a file with
// VAX doubles fails with -2012) or MDF_CREATE (a new file replaces any old
// one when it is closed without an error; until then the old one stays).
X_API int16_t MDF_OpenFile(MdfFile** file, const char* path, int mode);
// Opens bytes in memory for reading (the bytes must outlive the handle).
X_API int16_t MDF_OpenMemory(MdfFile** file, const void* data, size_t size);
// Closes the file's groups, then the file.
X_API int16_t MDF_CloseFile(MdfFile* file);

X_API int16_t MDF_GroupCount(MdfFile* file, uint16_t* count);
// Sum of the channel counts of all groups.
X_API int16_t MDF_ChannelTotal(MdfFile* file, int32_t* total);
// The header texts, each terminated (any may be null): date "DD:MM:YYYY",
// time "HH:MM:SS", the file comment (empty when none), author,
// organization, project, subject.
X_API int16_t MDF_HeaderInfo(MdfFile* file, const char** date, const char** time, const char** comment,
                             const char** author, const char** organization, const char** project,
                             const char** subject);
// Whether the floating-point format word says VAX (1) or IEEE (0).
X_API int16_t MDF_FloatFormat(MdfFile* file, uint16_t* format);

// Opens group `number` (1-based over every channel group of every data group
// in chain order); 1001 when there is no such group. MDF_CREATE appends a
// new group, which becomes the first of the file (number not checked).
X_API int16_t MDF_OpenGroup(MdfGroup** group, MdfFile* file, int number, int mode);
X_API int16_t MDF_CloseGroup(MdfGroup* group);
X_API int16_t MDF_GroupChannelCount(MdfGroup* group, uint16_t* count);
X_API int16_t MDF_GroupRecordCount(MdfGroup* group, uint32_t* count);
X_API int16_t MDF_GroupComment(MdfGroup* group, const char** comment);
// The group's trigger block: its comment (stays null without one), the number
// of events and 3 doubles per event (time, pre-trigger time, post-trigger
// time). 1006 when the data group has no trigger block.
X_API int16_t MDF_TriggerInfo(MdfGroup* group, const char** comment, uint16_t* count, const double** events);
// Positions on a record: MDF_SEEK_SET (0-based number) or MDF_SEEK_REL. 1
// when the target lies outside the records (the position stays).
X_API int16_t MDF_SeekRecord(MdfGroup* group, int32_t record, int mode);

// Opens channel `number` (1-based in chain order); 1002 when there is none.
X_API int16_t MDF_OpenChannel(MdfChannel** channel, MdfGroup* group, int number);
X_API int16_t MDF_CloseChannel(MdfChannel* channel);
// Channel type (0 data, 1 time), number of bits, data type, short name,
// signal description and comment (empty when none); any output may be null.
X_API int16_t MDF_ChannelInfo(MdfChannel* channel, uint16_t* type, uint16_t* bits, uint16_t* data_type,
                              const char** short_name, const char** description, const char** comment);
// The channel's first bit within the record.
X_API int16_t MDF_ChannelBitOffset(MdfChannel* channel, uint16_t* first_bit);
// The conversion type, the unit and the parameters (for the tables 1 and 2:
// raw, physical pairs; `count` receives the number of doubles). 1004 when the
// channel has no conversion block. Outputs may be null.
X_API int16_t MDF_ChannelConversion(MdfChannel* channel, uint16_t* type, const char** unit, const double** params);
X_API int16_t MDF_ChannelConversionCount(MdfChannel* channel, uint16_t* count);
// The physical value of the channel in the current record. Reading a
// channel a second time in the same record first moves the group on by one
// record (1 after the last record, with no value).
X_API int16_t MDF_ReadValue(MdfChannel* channel, double* value);
// The raw number (before the conversion) in the current record, without
// moving on.
X_API int16_t MDF_ReadRaw(MdfChannel* channel, double* value);

// Values of `count` records from record `first` (0-based) for the group's
// channels given: values[k][r] receives what MDF_ReadValue gives for
// channels[k] in record first + r. The group then stands on the last record
// read, as after MDF_SeekRecord. 1 when the records are not all there
// (nothing read).
X_API int16_t MDF_ReadBlock(MdfGroup* group, int32_t first, int32_t count, int nchannels, MdfChannel* const* channels,
                            double* const* values);
// The same with each channel's values as doubles (values[k] a double*) or,
// where as_float[k] is nonzero, as floats (a float*): the doubles rounded,
// those beyond float's range as infinities of their sign. A null as_float:
// doubles only.
X_API int16_t MDF_ReadBlockAs(MdfGroup* group, int32_t first, int32_t count, int nchannels,
                              MdfChannel* const* channels, void* const* values, const uint8_t* as_float);

// ---- writing (groups in MDF_UPDATE or MDF_CREATE mode)

// Rewrites the record buffer at the current record.
X_API int16_t MDF_WriteRecord(MdfGroup* group);
// Appends the record buffer as a new record (MDF_CREATE groups).
X_API int16_t MDF_AppendRecord(MdfGroup* group);
// Adds a channel to a new group before its first record: it takes the next
// bits of the record (rounded up to whole bytes). Data types 0 unsigned,
// 1 signed (1 to 64 bits), 2 IEEE float (32 bits) or double (64), 3 IEEE
// double (64). Channel type 0 data or 1 time.
X_API int16_t MDF_AddChannel(MdfChannel** channel, MdfGroup* group, uint16_t type, const char* short_name,
                             const char* description, uint16_t bits, uint16_t data_type);
// Gives a channel of a new group a conversion block: type, unit (at most 19
// characters) and its parameters (tables: 2 x pairs doubles, raw then
// physical).
X_API int16_t MDF_SetConversion(MdfChannel* channel, uint16_t type, const char* unit, uint16_t count,
                                const double* params);
// Comment texts of a new file or group.
X_API int16_t MDF_SetFileComment(MdfFile* file, const char* text);
X_API int16_t MDF_SetGroupComment(MdfGroup* group, const char* text);
// Stores a raw number into the channel's bits of the record buffer
// (rounded and clamped to the integer range of the channel). Marks the
// record as written: a record with written channels goes to the file before
// the group moves on or when the channel is closed.
X_API int16_t MDF_WriteValue(MdfChannel* channel, double raw);

// ---- sorting

// Writes a sorted copy of `source` to `destination` (a different file): every
// channel group gets a data group of its own, records in their order. 5
// when the source is already sorted (nothing written).
X_API int16_t MDF_SortFile(const char* source, const char* destination);
// A poll for long operations (the sort): when it returns nonzero the
// operation stops with -2013 ("interrupted") and writes nothing. Null
// removes it.
X_API void MDF_SetInterruptPoll(int (*poll)(void));
// 1010 when some data group of the file holds more than one channel group.
X_API int16_t MDF_SortState(const char* path);

// The text of the sticky status, else of the last status logged since
// MDF_Init ("" when none).
X_API const char* MDF_ErrorText(void);

X_END_DECLS

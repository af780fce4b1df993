// The statuses of the MDF library by name: 0 success, positive notices,
// negative errors. The numbers are what callers, scripts and the event
// log see; they never change.
#pragma once
#include <cstdint>

namespace mdf {

enum Status : int16_t {
  kOk = 0,
  kRecordOutOfRange = 1,  // record out of range (not logged)
  kAlreadySorted = 5,  // the file is sorted already (nothing written)
  kCannotOpenFile = 1000,  // could not open file
  kGroupNotFound = 1001,  // group not found
  kChannelNotFound = 1002,  // channel not found
  kNoTimeChannel = 1003,  // time channel does not exist
  kNoFormula = 1004,  // no formula found (not logged)
  kUnknownFormulaType = 1005,  // unknown formula type
  kNoTrigger = 1006,  // triggerinfo not found (not logged)
  kTimeChannelNotFound = 1008,  // timechannel not found
  kGroupsShareDataGroup = 1010,  // a data group holds more than one channel group (unsorted)
  kNotATable = 1011,  // illegal formula type, not a table
  kNotInitialized = -1000,  // MDF-library not initialized
  kBadFileHandle = -1001,  // bad filehandle
  kBadGroupHandle = -1002,  // bad grouphandle
  kBadChannelHandle = -1003,  // bad channelhandle
  kBadOpenMode = -1004,  // illegal group open mode
  kBadSeekMode = -1005,  // illegal seek mode
  kBadChannelType = -1006,  // illegal channel type
  kBadChannelBits = -1007,  // illegal number of channel bits
  kBadValueType = -1008,  // illegal channel value type
  kSecondCreate = -1009,  // simultaneous group creates are not allowed
  kWriteFailed = -2000,  // could not write file
  kReadFailed = -2001,  // could not read file
  kSeekFailed = -2002,  // could not locate a position in the file
  kFileFormat = -2004,  // file format
  kOutOfMemory = -2007,  // out of memory
  kUnknownBlock = -2008,  // unknown block
  kUnknownLink = -2009,  // unknown link
  kNodeNotFound = -2010,  // node not found
  kFatal = -2011,  // fatal error
  kNoVaxModify = -2012,  // incompatible float format, no modify
  kInterrupted = -2013,  // the interrupt poll asked to stop
};

}  // namespace mdf

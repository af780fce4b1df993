// OBJ_CONTAINER: a growable 1-based array of copies of script values that
// scripts keep together and store in compound files of their own, several
// containers per file under names, or read back from plain value files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "handles/handl.h"
#include "lm_sl/ql_value.h"
#include "obj/objreg.h"
#include "storage/cfb.h"
#include "kvstore/kvstore_export.h"

struct KVSTORE_API KvContainer {
  std::vector<Datum*> items;  // copies; null for an empty slot
  ~KvContainer();
};

KVSTORE_API intptr_t ObjContainerCallback(void* object, int message, int method, struct Datum* args,
                              ObjStatus* status);

// Saves under `name` into a compound file (created when missing or not a
// compound file) or into an open storage. Names of 247 characters or more
// are refused. 1, or 0 on any failure.
int ContainerSaveStorage(KvContainer* c, const std::string* path, stg::Storage* storage,
                         const std::string& name);
// Appends the values stored under `name` (or, for a file that is no compound
// file, the values of a plain value file). 1, or 0.
int ContainerLoadStorage(KvContainer* c, const std::string* path, stg::Storage* storage,
                         const std::string& name);

// Hands an open storage to scripts as a number for set 5 and 6 (a handle of
// the storage table; never an address). 0 when memory runs out.
KVSTORE_API HANDL ContainerRegisterStorage(stg::StoragePtr storage);
KVSTORE_API void ContainerUnregisterStorage(HANDL h);

// The container directory ("ContentsContainer") of a storage: entries of
// number and name. False when it is missing or malformed.
struct KvDirEntry {
  int32_t number;
  std::string name;
};
KVSTORE_API bool ReadContainerDirectory(stg::Storage& storage, std::vector<KvDirEntry>* out);
// Parsing alone (for the fuzz target): the stream's bytes.
KVSTORE_API bool ParseContainerDirectory(const uint8_t* data, size_t size, std::vector<KvDirEntry>* out);
// The values of a "Container %d" stream, or of a plain value file (tagged
// false, version 1), appended to the container.
KVSTORE_API bool ParseContainerValues(const uint8_t* data, size_t size, bool tagged, KvContainer* c);

// OBJ_MAP: a map from strings to copies of script values (real, string or
// complex matrices), with its stream form (tagged headers, version 2) and
// file form (16-bit headers, version 1). Free of page-model types: the date
// extension library shares it; the page model attaches maps to objects
// through KvMapHooks.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "lm_sl/ql_value.h"
#include "xlib/x_crossing.h"
#include "obj/objreg.h"
#include "kvstore/kvstore_export.h"

struct KvMap;

// What an attached map tells its holder before a script changes it.
class KVSTORE_API KvMapHooks {
 public:
  virtual ~KvMapHooks() = default;
  virtual void BeforeChange(KvMap* map) = 0;
};

struct KVSTORE_API KvMap {
  std::unordered_map<std::string, Datum*> values;
  int handle = 0;
  int attached = 0;
  KvMapHooks* hooks = nullptr;
  KvMap() = default;
  KvMap(const KvMap&) = delete;
  KvMap& operator=(const KvMap&) = delete;
  ~KvMap() { Clear(); }
  void Clear();
  // Stores a copy (freeing an old value); false when it cannot be copied.
  bool Set(const std::string& key, const Datum& value);
  bool Remove(const std::string& key);
};

KVSTORE_API intptr_t ObjMapCallback(void* object, int message, int method, struct Datum* args, ObjStatus* status);

// A new OBJ_MAP handle for the map (handle name "Map"); 0 out of memory.
KVSTORE_API int KvMapCreateHandle(KvMap* map);

// Stream form ("Map %d" streams): header 9009 version 2, key and value
// records, end record.
KVSTORE_API std::vector<uint8_t> KvMapStreamBytes(const KvMap& map);
// Reads a stream's bytes into the map (keys add or replace); false on a
// malformed stream (what was read before stays).
KVSTORE_API bool KvMapReadStream(KvMap* map, const uint8_t* data, size_t size);
// File form (MapSave, MapLoad): 1 on success, 0 otherwise; the file is
// written beside the old one and renamed over it. The name has passed the
// door of file names.
int MapSave(const KvMap& map, const xtext::SystemName& path);
int MapLoad(KvMap* map, const xtext::SystemName& path);
// Parsing of the file form alone (for the fuzz target).
KVSTORE_API bool KvMapReadFileBytes(KvMap* map, const uint8_t* data, size_t size);

// The debug trace hook of the map and container diagnostics (none by default).
void KvSetTraceHook(void (*hook)(const char*));
KVSTORE_API void KvTrace(const std::string& text);

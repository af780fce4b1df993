// The framework's resource module: the language library (lm_res_e or
// lm_res_g) from which the whole process takes its strings, menus,
// accelerators, dialogs and pictures. The program loads a library by
// absolute path and makes it the process's module; every other caller only
// looks resources up.
#pragma once
#include <cstddef>
#include <memory>
#include <string>

#include "fc/fc_resfmt.h"
#include "fc/fc_export.h"

namespace fc {

class FC_API ResourceLibrary {
 public:
  // Loads the library at `path` (dlopen by absolute path) and checks its
  // block. Null with a reason in *error when the file cannot be loaded, has
  // no lm_res_blob, or its block has another format version or is damaged.
  static std::unique_ptr<ResourceLibrary> Load(const std::string& path, std::string* error);
  ~ResourceLibrary();
  ResourceLibrary(const ResourceLibrary&) = delete;
  ResourceLibrary& operator=(const ResourceLibrary&) = delete;

  const kvres::Block& block() const { return block_; }
  const std::string& path() const { return path_; }

 private:
  ResourceLibrary() = default;
  void* handle_ = nullptr;
  kvres::Block block_;
  std::string path_;
};

// The file name of the language library of `language`, numbered as the
// Settings key "Language" numbers them: 1 English ("liblm_res_e.so"),
// anything else German ("liblm_res_g.so").
FC_API const char* LanguageLibraryFile(int language);

// Makes the library the process's resource module; the process keeps it
// (and every library made the module before) loaded until it ends.
FC_API void AfxSetResourceLibrary(std::unique_ptr<ResourceLibrary> library);
// The current module, or null before one is set.
FC_API const ResourceLibrary* AfxGetResourceLibrary();
// Drops the modules (tests; the program keeps them to the end).
FC_API void AfxResetResourceLibraries();

// The data of a resource of the current module by type and id (name null)
// or by name; null when there is no module or no such resource.
FC_API const unsigned char* FindResourceData(uint32_t type, uint32_t id, const char* name, size_t* size);
// The whole text of a string resource; false (and "") when it is missing.
FC_API bool LoadResText(unsigned int id, std::string* text);

}  // namespace fc

// The text of string resource `id` of the current module in one buffer of
// 256 bytes shared by all callers (cut at a character boundary; empty when
// there is none); the next call overwrites it.
FC_API const char* LoadResString(unsigned int id);

// The framework's resource module: loading a language library and looking
// its resources up.
#include "fc/fc_resource.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace fc {

namespace {

// A static inside a function is built at first use, so the list is ready even for calls made while
// other globals are being set up. The last entry is the current library.
std::vector<std::unique_ptr<ResourceLibrary>>& modules() {
  static std::vector<std::unique_ptr<ResourceLibrary>> all;
  return all;
}

}  // namespace

std::unique_ptr<ResourceLibrary> ResourceLibrary::Load(const std::string& path, std::string* error) {
  std::string ignored;
  // Later failures can then write to *error without testing for null each time.
  if (!error) error = &ignored;
  // RTLD_NOW makes unresolved symbols fail here rather than at a later call. RTLD_LOCAL keeps the
  // library's symbols out of the lookups of other libraries.
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* why = dlerror();
    *error = why ? why : "cannot load " + path;
    return nullptr;
  }
  using BlobFn = const unsigned char* (*)(size_t*);
  auto fn = reinterpret_cast<BlobFn>(dlsym(h, "lm_res_blob"));
  // The object owns the handle from here on, so each early return below unloads the library
  // through the destructor.
  std::unique_ptr<ResourceLibrary> lib(new ResourceLibrary);
  lib->handle_ = h;
  lib->path_ = path;
  if (!fn) {
    *error = path + " is no language library (no lm_res_blob)";
    return nullptr;
  }
  size_t size = 0;
  const unsigned char* data = fn(&size);
  if (!lib->block_.open(data, size)) {
    *error = path + ": its resources have another format version or are damaged";
    return nullptr;
  }
  return lib;
}

ResourceLibrary::~ResourceLibrary() {
  if (handle_) dlclose(handle_);
}

// Only 1 selects the "_e" library; every other number gets "_g".
const char* LanguageLibraryFile(int language) { return language == 1 ? "liblm_res_e.so" : "liblm_res_g.so"; }

// The new library becomes the current one. Earlier ones stay loaded, so pointers to them remain
// valid until AfxResetResourceLibraries. Null is ignored.
void AfxSetResourceLibrary(std::unique_ptr<ResourceLibrary> library) {
  if (library) modules().push_back(std::move(library));
}

const ResourceLibrary* AfxGetResourceLibrary() { return modules().empty() ? nullptr : modules().back().get(); }

void AfxResetResourceLibraries() { modules().clear(); }

// Only the library added last is searched, without falling back to earlier ones. With none loaded
// *size is left untouched, so callers set it to 0 beforehand.
const unsigned char* FindResourceData(uint32_t type, uint32_t id, const char* name, size_t* size) {
  const ResourceLibrary* lib = AfxGetResourceLibrary();
  return lib ? lib->block().find(type, id, name, size) : nullptr;
}

// The result tells a missing string from one that is present but empty; the text is empty in both
// cases.
bool LoadResText(unsigned int id, std::string* text) {
  size_t size = 0;
  const unsigned char* d = FindResourceData(kvres::STRING, id, nullptr, &size);
  text->assign(d ? reinterpret_cast<const char*>(d) : "", d ? size : 0);
  return d != nullptr;
}

}  // namespace fc

// The buffer is shared by all calls: the next one overwrites the text, so copy it if it must last,
// and do not call from two threads at once. A missing string gives "".
const char* LoadResString(unsigned int id) {
  static char buffer[256];
  std::string text;
  fc::LoadResText(id & 0xFFFF, &text);
  // One byte is kept for the terminating zero. If a three-byte character fills bytes 253 to 255 of
  // a longer text, n starts at 255 on a continuation byte and steps back to 253, dropping the
  // character whole.
  size_t n = std::min(text.size(), sizeof buffer - 1);
  // Never cut a UTF-8 sequence in two: step back over continuation bytes.
  if (n < text.size())
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  return buffer;
}

// libnetcdf, loaded on first use through the numerics' loader (see
// kvmath/lazy_library.h) by the name the build found it under.
#include "netcdf_calls.h"

#include <cstdio>
#include <string>

#include "kvmath/lazy_library.h"
#include "nc/lm_nc.h"

#ifndef KV_NETCDF_LIBS
#define KV_NETCDF_LIBS ""
#endif

namespace lm_nc {
namespace {

// Global scope, as when the layer linked it: what the library loads in turn
// (HDF5's filter plug-ins) meets its symbols as before.
kvmath::LazyLibrary& netcdf_library() {
  static kvmath::LazyLibrary* lib =
      new kvmath::LazyLibrary("netCDF", KV_NETCDF_LIBS, kvmath::LibraryScope::global);
  return *lib;
}

}  // namespace

int g_options = 0;

namespace {
std::string g_load_error;  // "netCDF cannot be loaded: ..." once that failed
const NetcdfCalls* g_loaded = nullptr;
}  // namespace

const NetcdfCalls* netcdf() {
  static NetcdfCalls calls;
  kvmath::LazyLibrary& lib = netcdf_library();
  std::call_once(lib.once, [&] {
    kvmath::start_loading(lib);
    NetcdfCalls& c = calls;
    KV_LAZY_BIND(lib, c, ncredef);
    KV_LAZY_BIND(lib, c, ncendef);
    KV_LAZY_BIND(lib, c, ncclose);
    KV_LAZY_BIND(lib, c, ncsync);
    KV_LAZY_BIND(lib, c, ncabort);
    KV_LAZY_BIND(lib, c, ncinquire);
    KV_LAZY_BIND(lib, c, ncsetfill);
    KV_LAZY_BIND(lib, c, ncdimdef);
    KV_LAZY_BIND(lib, c, ncdimid);
    KV_LAZY_BIND(lib, c, ncdiminq);
    KV_LAZY_BIND(lib, c, ncdimrename);
    KV_LAZY_BIND(lib, c, ncvardef);
    KV_LAZY_BIND(lib, c, ncvarid);
    KV_LAZY_BIND(lib, c, ncvarinq);
    KV_LAZY_BIND(lib, c, ncvarrename);
    KV_LAZY_BIND(lib, c, ncvarput1);
    KV_LAZY_BIND(lib, c, ncvarget1);
    KV_LAZY_BIND(lib, c, ncvarput);
    KV_LAZY_BIND(lib, c, ncvarget);
    KV_LAZY_BIND(lib, c, ncattput);
    KV_LAZY_BIND(lib, c, ncattinq);
    KV_LAZY_BIND(lib, c, ncattget);
    KV_LAZY_BIND(lib, c, ncattname);
    KV_LAZY_BIND(lib, c, ncattrename);
    KV_LAZY_BIND(lib, c, ncattdel);
    KV_LAZY_BIND(lib, c, nc__create);
    KV_LAZY_BIND(lib, c, nc_create);
    KV_LAZY_BIND(lib, c, nc__open);
    KV_LAZY_BIND(lib, c, nc_advise);
    KV_LAZY_BIND(lib, c, nc_inq_varndims);
    KV_LAZY_BIND(lib, c, nc_get_vara_double);
    KV_LAZY_BIND(lib, c, nc_get_att_double);
    KV_LAZY_BIND(lib, c, nc_inq_attlen);
    KV_LAZY_BIND(lib, c, nc_inq_attid);
    KV_LAZY_BIND(lib, c, nc_get_att_string);
    KV_LAZY_BIND(lib, c, nc_free_string);
    KV_LAZY_BIND(lib, c, nc_inq_path);
    KV_LAZY_BIND(lib, c, nc_copy_var);
    KV_LAZY_BIND(lib, c, nc_set_fill);
    KV_LAZY_BIND(lib, c, nc_inq_format);
    KV_LAZY_BIND(lib, c, nc_strerror);
    KV_LAZY_BIND(lib, c, ncopts);
    KV_LAZY_BIND(lib, c, ncerr);
    if (lib.why.empty()) {
      // libnetcdf starts with "exit on error" and "verbose": the options of
      // this layer replace them before any caller reaches the library.
      *c.ncopts = g_options;
      g_loaded = &c;
    } else {
      g_load_error = lib.why;
      std::fprintf(stderr, "%s\n", lib.why.c_str());
    }
  });
  return lib.why.empty() ? &calls : nullptr;
}

const NetcdfCalls* netcdf_if_loaded() { return g_loaded; }

const char* ncloaderror() { return g_load_error.empty() ? nullptr : g_load_error.c_str(); }

int nclibrarynames(const char* sonames) { return kvmath::rename_library(netcdf_library(), sonames) ? 0 : -1; }

}  // namespace lm_nc

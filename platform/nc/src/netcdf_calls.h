// The functions of libnetcdf this layer calls, bound on first use: the
// converters write classic files with ClassicWriter and never need the
// library, whose loading (with HDF5 and curl behind it) would otherwise be
// half of their start.
#pragma once
#include <netcdf.h>

namespace lm_nc {

struct NetcdfCalls {
  // version-2 interface
  decltype(&::ncredef) ncredef;
  decltype(&::ncendef) ncendef;
  decltype(&::ncclose) ncclose;
  decltype(&::ncsync) ncsync;
  decltype(&::ncabort) ncabort;
  decltype(&::ncinquire) ncinquire;
  decltype(&::ncsetfill) ncsetfill;
  decltype(&::ncdimdef) ncdimdef;
  decltype(&::ncdimid) ncdimid;
  decltype(&::ncdiminq) ncdiminq;
  decltype(&::ncdimrename) ncdimrename;
  decltype(&::ncvardef) ncvardef;
  decltype(&::ncvarid) ncvarid;
  decltype(&::ncvarinq) ncvarinq;
  decltype(&::ncvarrename) ncvarrename;
  decltype(&::ncvarput1) ncvarput1;
  decltype(&::ncvarget1) ncvarget1;
  decltype(&::ncvarput) ncvarput;
  decltype(&::ncvarget) ncvarget;
  decltype(&::ncattput) ncattput;
  decltype(&::ncattinq) ncattinq;
  decltype(&::ncattget) ncattget;
  decltype(&::ncattname) ncattname;
  decltype(&::ncattrename) ncattrename;
  decltype(&::ncattdel) ncattdel;
  // the newer interface
  decltype(&::nc__create) nc__create;
  decltype(&::nc_create) nc_create;
  decltype(&::nc__open) nc__open;
  decltype(&::nc_advise) nc_advise;
  decltype(&::nc_inq_varndims) nc_inq_varndims;
  decltype(&::nc_get_vara_double) nc_get_vara_double;
  decltype(&::nc_get_att_double) nc_get_att_double;
  decltype(&::nc_inq_attlen) nc_inq_attlen;
  decltype(&::nc_inq_attid) nc_inq_attid;
  decltype(&::nc_get_att_string) nc_get_att_string;
  decltype(&::nc_free_string) nc_free_string;
  decltype(&::nc_inq_path) nc_inq_path;
  decltype(&::nc_copy_var) nc_copy_var;
  decltype(&::nc_set_fill) nc_set_fill;
  decltype(&::nc_inq_format) nc_inq_format;
  decltype(&::nc_strerror) nc_strerror;
  // the version-2 error options ("exit on error", "verbose")
  int* ncopts;
  // the version-2 status of the last failure
  int* ncerr;
};

// The error options in force (0 quiet, 2 verbose); the library takes them
// as it loads.
extern int g_options;

// The table, libnetcdf loaded with the first call; null when it cannot be
// loaded. The first such failure prints "netCDF cannot be loaded: <reason>"
// on stderr, and ncloaderror() keeps it; later calls fail without another
// attempt.
const NetcdfCalls* netcdf();

// The table when libnetcdf has been loaded already, else null; loads nothing.
const NetcdfCalls* netcdf_if_loaded();

}  // namespace lm_nc

// Pieces of kvdata that its command files share.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "lm_data/xy.h"

namespace kvdata {

struct Points {
  std::vector<double> x, y;  // 1-based
  bool hasX = false;
};

// A compound file opened for one command. Datasets loaded through it are
// destroyed with it; nothing reaches the disk but by commit, and a new file
// comes under its name only while the name is free (another command's file
// made there meanwhile stays, and this one's commit fails).
struct Doc {
  std::string path;
  stg::StoragePtr root;
  std::vector<DATASETHANDLE> handles;
  ~Doc();
  // Each returns an empty text or the error message.
  std::string open(const std::string& path, bool write, bool create);
  std::string load(uint32_t id, DATASETHANDLE* h);
  std::string save(uint32_t id, DATASETHANDLE h);
  std::string commit();
};

int usage(std::FILE* out = stderr);  // 2 (0 for stdout, --help)
int fail(const std::string& message);
// "WHAT: REASON", the system's reason of a write that failed (`err`, the
// errno the failing call left; EIO where it left none).
std::string with_reason(const std::string& what, int err);
bool parse_int(const char* s, long long lo, long long hi, long long* out);
bool read_points(const std::string& path, bool yOnly, Points* pts, std::string* error);
std::string xy_stream_name_of(uint32_t id);

// Commands of other files: usage lines, further xy commands, other families.
const char* extra_usage();
int xy_more(const std::string& cmd, int argc, char** argv);
int more_main(int argc, char** argv);

}  // namespace kvdata

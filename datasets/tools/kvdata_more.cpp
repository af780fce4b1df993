// kvdata commands beyond points: none yet.
#include "kvdata_common.h"

namespace kvdata {

const char* extra_usage() { return ""; }
int xy_more(const std::string&, int, char**) { return usage(); }
int more_main(int, char**) { return usage(); }

}  // namespace kvdata

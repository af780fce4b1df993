// kvdata commands beyond XY points: the contour commands when the contour
// part of the library is built.
#include <cstring>

#include "kvdata_common.h"
#ifdef KVDATA_CONTOUR
#include "kvdata_commands.h"
#endif

namespace kvdata {

const char* extra_usage() {
#ifdef KVDATA_CONTOUR
  return "       kvdata contour Z.txt OUT.png|pdf|svg [options]\n"
         "       kvdata northline PTS.txt [--type 1|2|3|4] [OUT.png]\n"
         "       kvdata xyz grid|info|z|isoline ... (kvdata xyz for details)\n";
#else
  return "";
#endif
}

int xy_more(const std::string&, int, char**) { return usage(); }

int more_main(int argc, char** argv) {
#ifdef KVDATA_CONTOUR
  if (argc >= 2 && std::strcmp(argv[1], "contour") == 0) return KvdataContour(argc - 2, argv + 2);
  if (argc >= 2 && std::strcmp(argv[1], "northline") == 0) return KvdataNorthline(argc - 2, argv + 2);
  if (argc >= 2 && std::strcmp(argv[1], "xyz") == 0) return KvdataXyz(argc - 2, argv + 2);
#endif
  (void)argc;
  (void)argv;
  return usage();
}

}  // namespace kvdata

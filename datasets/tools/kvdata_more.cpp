// kvdata commands beyond XY points: drawing and picking, the demo pages, and
// the contour commands when the contour part of the library is built.
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "kvdata_common.h"
#include "kvdata_plot.h"
#include "xlib/x_regular.h"
#ifdef KVDATA_CONTOUR
#include "kvdata_commands.h"
#include "kvdata_xyz_plot.h"
#endif

namespace kvdata {

const char* extra_usage() {
  static const std::string text = std::string(plot_usage())
#ifdef KVDATA_CONTOUR
                                  + "       kvdata contour Z.txt OUT.png|pdf|svg [options]\n"
                                  + "       kvdata northline PTS.txt [--type 1|2|3|4] [OUT.png]\n"
                                  + "       kvdata xyz grid|info|z|isoline|plot ... (kvdata xyz for details)\n"
                                  + "       kvdata demo xyz OUTDIR\n"
#endif
      ;
  return text.c_str();
}

int xy_more(const std::string& cmd, int argc, char** argv) { return xy_plot_command(cmd, argc, argv); }

int more_main(int argc, char** argv) {
  // A demo's output folder that is something else (a FIFO, a device, a
  // file) is named as such before anything is drawn into it.
  if (argc == 4 && std::strcmp(argv[1], "demo") == 0) {
    struct stat st;
    if (stat(argv[3], &st) == 0 && !S_ISDIR(st.st_mode)) {
      x_error* refused = nullptr;
      const bool regular = x_is_regular_file(argv[3], &refused) != 0;
      const std::string said = regular ? std::string(argv[3]) + " is a file" : x_error_get_message(refused);
      x_error_free(refused);
      return fail("cannot write into " + std::string(argv[3]) + ": it is no folder (" + said + ")");
    }
  }
#ifdef KVDATA_CONTOUR
  if (argc >= 2 && std::strcmp(argv[1], "contour") == 0) return KvdataContour(argc - 2, argv + 2);
  if (argc >= 2 && std::strcmp(argv[1], "northline") == 0) return KvdataNorthline(argc - 2, argv + 2);
  if (argc >= 2 && std::strcmp(argv[1], "xyz") == 0) return KvdataXyz(argc - 2, argv + 2);
  if (argc == 4 && std::strcmp(argv[1], "demo") == 0 && std::strcmp(argv[2], "xyz") == 0) return KvdataXyzDemo(argv[3]);
#endif
  if (argc >= 2 && std::strcmp(argv[1], "demo") == 0) return demo_command(argc, argv);
  return usage();
}

}  // namespace kvdata

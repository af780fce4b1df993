// kvconvert: measurement files from the command line.
//   kvconvert mdf-info FILE                     groups, channels, units, conversions
//   kvconvert mdf-dump FILE GROUP [CHANNEL ...] the values, one record a line
//   kvconvert mdf-sort IN OUT                   a sorted copy of an unsorted MDF file
//   kvconvert mdf2nc [--double-time] IN OUT.nc  MDF to netCDF
//   kvconvert fevis2nc IN OUT.nc                FEVIS to netCDF
// Texts are UTF-8 on the terminal. Exit status 0, 1 on failure (with the
// library's message), 2 for a bad command line, 130 after Ctrl-C, SIGTERM
// or SIGHUP (the output file as it was).
#include <getopt.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "event/event_log.h"
#include "fevis/fevis.h"
#include "mdf/mdf.h"
#include "mdf/mdf_convert.h"
#include "xlib/x_atomic.h"
#include "xlib/x_file.h"
#include "xlib/x_regular.h"
#include "xlib/x_mem.h"
#include "xlib/x_utf8.h"
#include "kv_version.h"


namespace {

volatile std::sig_atomic_t g_interrupted = 0;
void on_interrupt(int) { g_interrupted = 1; }

const char kUsage[] =
    "usage: kvconvert mdf-info FILE\n"
    "       kvconvert mdf-dump FILE GROUP [CHANNEL ...]\n"
    "       kvconvert mdf-sort IN OUT\n"
    "       kvconvert mdf2nc [--double-time] IN OUT.nc\n"
    "       kvconvert fevis2nc IN OUT.nc\n";

// A conversion stopped by Ctrl-C, SIGTERM or SIGHUP: the target is as it
// was.
int cancelled(const std::string& out) {
  std::fprintf(stderr, "kvconvert: cancelled; %s is left as it was\n", out.c_str());
  return 130;
}

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

std::string terminal(const std::string& cp1252) {
  char* u = x_locale_to_utf8(cp1252.c_str());
  std::string r = u ? u : cp1252;
  x_free(u);
  return r;
}

// The library's and the converters' messages are UTF-8 already, paths in
// them included.
int mdf_error(const char* path, int16_t status) {
  const char* t = MDF_ErrorText();
  if (*t) std::fprintf(stderr, "kvconvert: %s: %s\n", path, t);
  else std::fprintf(stderr, "kvconvert: %s: MDF status %d\n", path, status);
  return 1;
}

int info(const char* path) {
  MDF_Init("kvconv");
  MdfFile* f = nullptr;
  int16_t st = MDF_OpenFile(&f, path, MDF_READ);
  if (st) return mdf_error(path, st);
  const char *date, *time, *comment, *author, *org, *project, *subject;
  MDF_HeaderInfo(f, &date, &time, &comment, &author, &org, &project, &subject);
  uint16_t groups = 0;
  MDF_GroupCount(f, &groups);
  uint16_t fmt = 0;
  MDF_FloatFormat(f, &fmt);
  std::printf("file %s\ndate %s %s\nauthor %s\norganization %s\nproject %s\nsubject %s\ncomment %s\nfloats %s\n"
              "groups %d\n",
              path, date, time, terminal(author).c_str(), terminal(org).c_str(), terminal(project).c_str(),
              terminal(subject).c_str(), terminal(comment).c_str(), fmt ? "VAX" : "IEEE", groups);
  for (int gn = 1; gn <= groups; ++gn) {
    MdfGroup* g = nullptr;
    if ((st = MDF_OpenGroup(&g, f, gn, MDF_READ)) != 0) {
      if (st < 0) {
        mdf_error(path, st);  // reads the library's text before the file goes
        MDF_CloseFile(f);
        MDF_Exit();
        return 1;
      }
      std::printf("group %d: cannot be opened (status %d)\n", gn, st);
      continue;
    }
    uint16_t nch = 0;
    uint32_t records = 0;
    const char* gc = "";
    MDF_GroupChannelCount(g, &nch);
    MDF_GroupRecordCount(g, &records);
    MDF_GroupComment(g, &gc);
    std::printf("group %d: %u records, %d channels%s%s\n", gn, records, nch, *gc ? ", " : "", terminal(gc).c_str());
    const char* tc = nullptr;
    uint16_t tn = 0;
    const double* ev = nullptr;
    if (MDF_TriggerInfo(g, &tc, &tn, &ev) == 0)
      for (int k = 0; k < tn; ++k)
        std::printf("  trigger %d: time %g pre %g post %g%s%s\n", k + 1, ev[3 * k], ev[3 * k + 1], ev[3 * k + 2],
                    tc ? " " : "", tc ? terminal(tc).c_str() : "");
    for (int cn = 1; cn <= nch; ++cn) {
      MdfChannel* c = nullptr;
      if (MDF_OpenChannel(&c, g, cn) != 0) continue;
      uint16_t type, bits, dt, first = 0;
      const char *name, *desc, *cc;
      MDF_ChannelInfo(c, &type, &bits, &dt, &name, &desc, &cc);
      MDF_ChannelBitOffset(c, &first);
      std::printf("  %d %s%s bit %u, %u bits, data type %u", cn, terminal(name).c_str(), type == 1 ? " (time)" : "",
                  first, bits, dt);
      uint16_t conv, count = 0;
      const char* unit;
      const double* params;
      if (MDF_ChannelConversion(c, &conv, &unit, &params) == 0) {
        MDF_ChannelConversionCount(c, &count);
        std::printf(", unit \"%s\", conversion %u", terminal(unit).c_str(), conv);
        int show = (conv == 1 || conv == 2) ? 2 * count : count;
        if (conv == 10 || conv == 11 || conv == 12) show = 0;
        for (int k = 0; k < show && k < 16; ++k) std::printf("%s%g", k ? " " : " (", params[k]);
        if (show > 0) std::printf("%s)", show > 16 ? " ..." : "");
      }
      if (*desc) std::printf(", %s", terminal(desc).c_str());
      std::printf("\n");
      MDF_CloseChannel(c);
    }
    MDF_CloseGroup(g);
  }
  MDF_CloseFile(f);
  MDF_Exit();
  return 0;
}

int dump(const char* path, int group, const std::vector<std::string>& wanted) {
  MDF_Init("kvconv");
  MdfFile* f = nullptr;
  int16_t st = MDF_OpenFile(&f, path, MDF_READ);
  if (st) return mdf_error(path, st);
  MdfGroup* g = nullptr;
  if ((st = MDF_OpenGroup(&g, f, group, MDF_READ)) != 0) {
    std::fprintf(stderr, "kvconvert: %s: no group %d\n", path, group);
    return 1;
  }
  uint16_t nch = 0;
  uint32_t records = 0;
  MDF_GroupChannelCount(g, &nch);
  MDF_GroupRecordCount(g, &records);
  std::vector<MdfChannel*> chans;
  std::vector<std::string> names;
  for (int cn = 1; cn <= nch; ++cn) {
    MdfChannel* c = nullptr;
    if (MDF_OpenChannel(&c, g, cn) != 0) continue;
    const char* name;
    MDF_ChannelInfo(c, nullptr, nullptr, nullptr, &name, nullptr, nullptr);
    std::string n = terminal(name);
    bool take = wanted.empty();
    for (const std::string& w : wanted)
      if (w == n || w == std::to_string(cn)) take = true;
    if (take) chans.push_back(c), names.push_back(n);
    else MDF_CloseChannel(c);
  }
  if (chans.empty()) {
    std::fprintf(stderr, "kvconvert: %s: no such channel in group %d\n", path, group);
    return 1;
  }
  for (size_t k = 0; k < names.size(); ++k) std::printf("%s%s", k ? "\t" : "", names[k].c_str());
  std::printf("\n");
  for (uint32_t r = 0; r < records; ++r) {
    if (g_interrupted) return 130;
    for (size_t k = 0; k < chans.size(); ++k) {
      double v = 0;
      if ((st = MDF_ReadValue(chans[k], &v)) != 0) return mdf_error(path, st);
      std::printf("%s%.17g", k ? "\t" : "", v);
    }
    std::printf("\n");
  }
  MDF_Exit();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  x_ignore_file_size_signal();
  static const option kLong[] = {{"help", no_argument, nullptr, 'h'},
                                 {"version", no_argument, nullptr, 'V'},
                                 {"double-time", no_argument, nullptr, 'd'},
                                 {nullptr, 0, nullptr, 0}};
  bool double_time = false;
  int opt;
  opterr = 0;  // the unknown option is named below, with the usage
  while ((opt = getopt_long(argc, argv, "+hV", kLong, nullptr)) != -1) {
    switch (opt) {
      case 'h': std::fputs(kUsage, stdout); return 0;
      case 'V': std::printf("kvconvert (Korvane) %s\n", KV_VERSION); return 0;
      case 'd': double_time = true; break;
      default: return std::fprintf(stderr, "kvconvert: unknown option %s\n", argv[optind - 1]), usage();
    }
  }
  if (optind >= argc) return usage();
  std::string cmd = argv[optind++];
  // Options may also follow the command.
  std::vector<std::string> args;
  for (int k = optind; k < argc; ++k) {
    if (std::strcmp(argv[k], "--double-time") == 0 && cmd == "mdf2nc") double_time = true;
    else if (std::strncmp(argv[k], "--", 2) == 0 && argv[k][2])
      return std::fprintf(stderr, "kvconvert: unknown option %s\n", argv[k]), usage();
    else args.push_back(argv[k]);
  }
  for (const std::string& a : args)
    if (a.empty()) return std::fputs("kvconvert: empty path or argument\n", stderr), 2;
  // The file read first (every command's first argument) must be a regular
  // file: a FIFO would wait for a writer, a device might never end. A file
  // written is refused by the converters where every writer refuses it.
  if (!args.empty()) {
    x_error* refused = nullptr;
    if (!x_is_regular_file(args[0].c_str(), &refused) &&
        (x_error_get_code(refused) == EINVAL || x_error_get_code(refused) == EISDIR)) {
      std::fprintf(stderr, "kvconvert: %s\n", x_error_get_message(refused));
      x_error_free(refused);
      return 1;
    }
    x_error_free(refused);
  }
  // The file written (the second argument of the converting commands) is
  // asked as every writer asks it, before anything is read.
  if ((cmd == "mdf-sort" || cmd == "mdf2nc" || cmd == "fevis2nc") && args.size() == 2) {
    x_error* refused = nullptr;
    if (!x_atomic_may_replace(args[1].c_str(), &refused)) {
      std::fprintf(stderr, "kvconvert: %s\n", x_error_get_message(refused));
      x_error_free(refused);
      return 1;
    }
  }
  event_log_set_echo(0);
  // SIGINT, SIGTERM and SIGHUP cancel alike: the converters stop at their
  // next check and drop their temporary file. A signal the program was
  // started to ignore (SIGHUP under nohup) stays ignored.
  struct sigaction sa {};
  sa.sa_handler = on_interrupt;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }

  if (cmd == "mdf-info") {
    if (args.size() != 1) return usage();
    return info(args[0].c_str());
  }
  if (cmd == "mdf-dump") {
    if (args.size() < 2) return usage();
    char* end = nullptr;
    long group = std::strtol(args[1].c_str(), &end, 10);
    if (*end || group < 1 || group > 65535) return usage();
    return dump(args[0].c_str(), int(group), std::vector<std::string>(args.begin() + 2, args.end()));
  }
  if (cmd == "mdf-sort") {
    if (args.size() != 2) return usage();
    MDF_Init("kvconv");
    MDF_SetInterruptPoll([]() -> int { return g_interrupted != 0; });
    int16_t st = MDF_SortFile(args[0].c_str(), args[1].c_str());
    // A copy renamed into place is finished, whenever a cancel came: the
    // sort looks a last time before the rename.
    if (st != 0 && st != 5 && g_interrupted) return cancelled(args[1]);
    if (st == 5) {
      std::fprintf(stderr, "kvconvert: %s is already sorted; nothing written\n", args[0].c_str());
      return 0;
    }
    if (st) return mdf_error(args[0].c_str(), st);
    return 0;
  }
  if (cmd == "mdf2nc" || cmd == "fevis2nc") {
    if (args.size() != 2) return usage();
    mdfconv::Hooks hooks;
    hooks.cancel = [] { return g_interrupted != 0; };
    hooks.double_time = double_time;
    std::string why;
    // The arguments are system paths as the converters take them.
    int ok = cmd == "mdf2nc" ? mdfconv::mdf_to_netcdf(args[0], args[1], 65547, hooks, &why)
                             : fevis::fevis_to_netcdf(args[0], args[1], 65547, hooks, &why);
    // As for the sort: the converters take a cancel up to the rename, and
    // a file renamed into place is finished.
    if (!ok && g_interrupted) return cancelled(args[1]);
    if (!ok) {
      std::fprintf(stderr, "kvconvert: %s: %s\n", args[0].c_str(), why.c_str());
      return 1;
    }
    return 0;
  }
  return usage();
}

// The scratch compound file of kvpage's diagram commands: XY datasets keep
// their points in streams of the document's root storage while a page is
// drawn; the file goes when the command ends.
#pragma once
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "storage/cfb.h"

struct ScratchStorage {
  std::string path;
  stg::StoragePtr root;
  bool Open() {
    std::string dir = std::filesystem::temp_directory_path().string();
    std::string templ = dir + "/kvpage-plot-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back(0);
    const int fd = mkstemp(buf.data());
    if (fd < 0) return false;
    close(fd);
    path = buf.data();
    return stg::succeeded(stg::create_file(path, stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE | stg::STGM_CREATE,
                                           512, &root));
  }
  ~ScratchStorage() {
    root.reset();
    if (!path.empty()) std::remove(path.c_str());
  }
};


// The installed frame host, or the quiet one (see the header).
#include "frame_host.h"

namespace {

FrameHost g_quiet;
FrameHost* g_host = &g_quiet;

}  // namespace

void SetFrameHost(FrameHost* host) { g_host = host ? host : &g_quiet; }
FrameHost& GetFrameHost() { return *g_host; }

// Private: lets the report channel of x_text.cpp hand reports to the
// message-box and log handlers when the host installed them.
#pragma once

namespace xlib {
// 1 when an installed handler took the report of that kind, else 0.
int dispatch_to_host_handlers(int kind, const char* text);
}  // namespace xlib

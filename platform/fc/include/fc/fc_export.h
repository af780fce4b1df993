// What lm_fc exports. The library is built with hidden visibility: a class or
// function other binaries use carries FC_API; everything else stays inside.
#pragma once

#define FC_API __attribute__((visibility("default")))

// What lm_mdf exports. The library is built with hidden visibility: a class or
// function other binaries use carries MDF_API; everything else stays inside.
#pragma once

#define MDF_API __attribute__((visibility("default")))

// What lm_duv2a exports. The library is built with hidden visibility: a class or
// function other binaries use carries DUV2A_API; everything else stays inside.
#pragma once

#define DUV2A_API __attribute__((visibility("default")))

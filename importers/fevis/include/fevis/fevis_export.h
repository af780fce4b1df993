// What lm_fevis exports. The library is built with hidden visibility: a class or
// function other binaries use carries FEVIS_API; everything else stays inside.
#pragma once

#define FEVIS_API __attribute__((visibility("default")))

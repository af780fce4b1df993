// What lm_blocks exports. The library is built with hidden visibility: a class or
// function other binaries use carries BLOCKS_API; everything else stays inside.
#pragma once

#define BLOCKS_API __attribute__((visibility("default")))

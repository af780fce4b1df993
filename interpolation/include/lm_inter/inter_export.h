// What lm_inter exports. The library is built with hidden visibility: a class or
// function other binaries use carries INTER_API; everything else stays inside.
#pragma once

#define INTER_API __attribute__((visibility("default")))

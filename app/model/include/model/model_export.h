// What lm_model exports. The library is built with hidden visibility: a class or
// function other binaries use carries MODEL_API; everything else stays inside.
#pragma once

#define MODEL_API __attribute__((visibility("default")))

// What lm_storage exports. The library is built with hidden visibility: a class or
// function other binaries use carries STORAGE_API; everything else stays inside.
#pragma once

#define STORAGE_API __attribute__((visibility("default")))

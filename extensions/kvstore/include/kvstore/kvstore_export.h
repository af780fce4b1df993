// What lm_kvstore exports. The library is built with hidden visibility: a class or
// function other binaries use carries KVSTORE_API; everything else stays inside.
#pragma once

#define KVSTORE_API __attribute__((visibility("default")))

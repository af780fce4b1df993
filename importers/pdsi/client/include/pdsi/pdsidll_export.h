// What pdsidll31 exports. The library is built with hidden visibility: a class or
// function other binaries use carries PDSIDLL_API; everything else stays inside.
#pragma once

#define PDSIDLL_API __attribute__((visibility("default")))

// What lm_records exports. The library is built with hidden visibility: a class or
// function other binaries use carries RECORDS_API; everything else stays inside.
#pragma once

#define RECORDS_API __attribute__((visibility("default")))

// What lm_diagram exports. The library is built with hidden visibility: a class or
// function other binaries use carries DIAGRAM_API; everything else stays inside.
#pragma once

#define DIAGRAM_API __attribute__((visibility("default")))

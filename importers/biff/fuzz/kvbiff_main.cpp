// The tool's own source with its main renamed, so that a fuzz target can run
// it in process.
#define main kvbiff_main
#include "../tools/kvbiff.cpp"

// The tool's own source with its main renamed, so that a fuzz target can run
// it in process.
#define main kvgrid_main
#include "../tools/kvgrid.cpp"

// The page-block commands of the kvpage tool.
#pragma once
#include <string>

// Pages of lines, rectangles and pictures as PNG and PDF into dir; 0 on
// success, 1 (with a message) when a file cannot be written.
int BlockPages(const std::string& dir);
// `kvpage picture FILE.zdx IMG... --mode 1|2|3` and `kvpage picture-draw
// FILE.zdx OUT.png`; the exit status.
int PictureCommand(int argc, char** argv);
// `kvpage groups OUTDIR`: a group resized by each handle, flipped and
// nested, one PNG a step; 0 on success.
int GroupPages(const std::string& dir);
// `kvpage tables OUTDIR`: tables of every kind as PNG and PDF; `kvpage
// table-edit OUTDIR`: mouse and command edits replayed, one PNG a step.
int TablePages(const std::string& dir);
int TableEditPages(const std::string& dir);
// Adds tables and a group holding a table (the store round trip).
class CLayer;
void AddTableSamples(CLayer& layer);

// The layout and stored-form commands of the page tool.
#pragma once
#include <string>

// Draws the pages of diagram frames and text blocks into OUTDIR (layout.png,
// layout.pdf, text.png, text.pdf). 0, or 1 with a message.
int LayoutCommand(const std::string& dir);
// Writes the layers of those pages to FILE in their stored form, reads the
// file back and reports every difference. 0 when there is none, else 1.
int LayerRoundtripCommand(const std::string& path);

// The toolbar buttons' pictures: one small drawing per command, made of
// lines and plain shapes in a 16 x 15 design box, so that one drawing
// serves every size the strips are made in.
#pragma once

class QPainter;

namespace glyphs {

// Draws the picture of command `id` into the box (0, 0) .. (16, 15) of the
// painter's current coordinates; false when the command has none.
bool Draw(QPainter& p, int id);

}  // namespace glyphs

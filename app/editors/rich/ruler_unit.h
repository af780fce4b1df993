// One measuring unit of the rich-text ruler (all lengths in twips): ticks,
// numbers and the step that dragged markers snap to.
#pragma once
#include <string>

struct CRulerUnit {
  CRulerUnit() = default;
  CRulerUnit(int twips, int small, int medium, int large, int min_move, int abbrev_id, int space)
      : twipsPerUnit(twips), smallDiv(small), mediumDiv(medium), largeDiv(large), minMove(min_move),
        abbrevId(abbrev_id), spaceAbbrev(space) {}
  int twipsPerUnit = 0, smallDiv = 0, mediumDiv = 0, largeDiv = 0, minMove = 0, abbrevId = 0, spaceAbbrev = 0;
  std::string abbrev;  // loaded later from abbrevId
};

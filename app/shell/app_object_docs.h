// The Application object's ids that reach the open windows' documents: the
// active page document (get 1), the active editor document (get 2), the
// current page (get 4) and the page numbers on the page tabs (set 53).
#pragma once
#include "obj/objreg.h"

struct Datum;

bool DocsGetProperty(int id, Datum* args, ObjStatus* status, Datum** result);
bool DocsSetProperty(int id, Datum* args, ObjStatus* status, int* result);

// Sets the page-number flag (nonzero: the tabs read "%d: %s"); when it
// turns the numbers on or off, every open page document's tabs are
// relabelled at once.
void SetPageNumbersFlag(int flag);

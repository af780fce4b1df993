// Texts a document stores joined with others into one string, and the
// separators that join them. A text holding its field's separator would be
// cut apart when the document is read again (a dataset named "a*!&b" comes
// back as "a" with the legend "b"), so every door that sets such a text
// refuses it and says why.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "obj/objreg.h"
#include "diagram/diagram_export.h"

// "::" between a diagram's name and the name of the diagram whose y grid
// it follows.
extern DIAGRAM_API const char* const kLayerMasterSeparator;

struct StoredTextField {
  const char* separator;  // what the writer puts between the texts
  const char* joins;      // which texts it joins (for tests and messages of tests)
};

// Every joined field the writers store: the dataset texts, a diagram's
// name and its y-grid master, an axis's first tick label and its date format.
DIAGRAM_API const std::vector<StoredTextField>& StoredTextFields();

// Whether `text` holds `separator`.
DIAGRAM_API bool HoldsSeparator(const std::string& text, const char* separator);
// Why such a text is refused, in the interface's language: the text holds
// "*!&", which the stored form puts between its texts.
DIAGRAM_API std::string SeparatorReason(const char* separator);
// A script call refused for that reason: it fails as its method fails (0,
// no error code, the script goes on), and the reason is said beside the
// answer as a warning (objreg_refuse). 0.
DIAGRAM_API intptr_t RefuseSeparator(ObjStatus* st, const char* separator);
// True when `text` can be stored; else refuses the call and answers false.
DIAGRAM_API bool StorableOrRefused(ObjStatus* st, const std::string& text, const char* separator);

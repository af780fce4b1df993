// XML parsing for every library of the system: the Expat parser, which the
// base runtime links for its callers (XML_ParserCreate, XML_SetUserData,
// XML_SetElementHandler, XML_SetCharacterDataHandler, XML_Parse,
// XML_GetErrorCode, XML_ErrorString, XML_GetCurrentLineNumber,
// XML_GetCurrentColumnNumber, XML_ParserFree and the rest of its interface).
#pragma once
#include <expat.h>

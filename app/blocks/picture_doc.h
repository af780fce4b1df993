// Stand-in of the document fields that picture blocks use beyond those the
// document stand-in has: its path name, its picture counter (10000 in a
// new document, stored with it; each new picture stream takes the next
// number) and whether it is embedded in a container. The documents work
// gives CZdxDoc these fields; until then they live beside each document.
#pragma once
#include <cstdint>
#include <string>

class CZdxDoc;

struct PictureDocFields {
  std::string pathName;
  int32_t pictureCounter = 10000;
  bool embedded = false;
};

// The fields of a document (made on first use; null document: null).
PictureDocFields* PictureFieldsOf(const CZdxDoc* doc);
// Drops them when the document goes away.
void ForgetPictureFields(const CZdxDoc* doc);
// Draws the next picture stream number of the document (counter + 1); 0
// without a document.
int32_t DrawPictureNumber(const CZdxDoc* doc);

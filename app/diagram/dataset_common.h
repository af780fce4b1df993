// What the diagram's XY and XYZ dataset objects share in their stored form:
// the object name, legend text and info text kept in one string, and
// CSerData, the blob in which a dataset's library data travels through the
// document archive.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fc/fc_archive.h"
#include "diagram/diagram_export.h"

// The separator of the three texts in the stored string; older documents
// used "*@$".
extern DIAGRAM_API const char* const kDataSetTextSeparator;
extern DIAGRAM_API const char* const kDataSetTextSeparatorOld;

// "name*!&legend*!&info".
DIAGRAM_API std::string JoinDataSetTexts(const std::string& name, const std::string& legend, const std::string& info);
// Splits a stored string. With "*!&": the name is the text before the first
// separator, the legend what follows it, cut at a second separator, after
// which comes the info text (left as it was without a second separator).
// Else with "*@$": the same, except that the info text keeps the separator
// in front. Else the whole string is the name and both texts stay.
DIAGRAM_API void SplitDataSetTexts(const std::string& stored, std::string* name, std::string* legend, std::string* info);
// Whether a text can be stored and split back as written (it holds no
// "*!&"); setters refuse the others.
DIAGRAM_API bool IsStorableDataSetText(const std::string& text);

// Record 140 (its size field says 4), a 32-bit byte count N, then the N
// bytes, which the record's size does not cover.
class DIAGRAM_API CSerData : public fc::CObject {
  FC_DECLARE_SERIAL(CSerData)

 public:
  CSerData() = default;
  const std::vector<uint8_t>& Data() const { return m_data; }
  void SetData(std::vector<uint8_t> data) { m_data = std::move(data); }
  // Writing an empty blob raises the archive's generic exception. Reading
  // accepts any size field under tag 140 (another tag: bad schema) and
  // takes the bytes in pieces, so that a count larger than what the archive
  // holds ends in the end-of-file exception before memory for it is taken.
  void NewSerialize(fc::CArchive& ar);
  // The old form (a 32-bit count and the bytes), read only.
  void Serialize(fc::CArchive& ar) override;

 private:
  std::vector<uint8_t> m_data;
};

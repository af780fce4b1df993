// The shared stored form of datasets: the three texts and the data blob.
#include "dataset_common.h"

#include <algorithm>

#include "fc/fc_except.h"
#include "fc/fc_tagged.h"

// Packs a dataset's name, legend and info text into one string and unpacks it again, and carries
// the library's data bytes through the archive. Joining uses the newer separator alone, while
// splitting takes either one. The blob is written in its tagged form only and read in both forms,
// and both readers end in ReadBytes.
FC_IMPLEMENT_SERIAL(CSerData, nullptr, 0)

const char* const kDataSetTextSeparator = "*!&";
const char* const kDataSetTextSeparatorOld = "*@$";

namespace {

constexpr uint16_t kTagBlob = 140;
constexpr size_t kPiece = 1 << 16;

// The bytes gather in a local buffer that is handed over at the end, so a read that throws leaves
// *out as it was. A count of 100000 is read as 65536 and then 34464 bytes.
void ReadBytes(fc::CArchive& ar, uint32_t n, std::vector<uint8_t>* out) {
  std::vector<uint8_t> data;
  while (data.size() < n) {
    const size_t take = std::min<size_t>(kPiece, n - data.size());
    const size_t at = data.size();
    data.resize(at + take);
    ar.ReadExact(data.data() + at, take);
  }
  *out = std::move(data);
}

}  // namespace

std::string JoinDataSetTexts(const std::string& name, const std::string& legend, const std::string& info) {
  return name + kDataSetTextSeparator + legend + kDataSetTextSeparator + info;
}

void SplitDataSetTexts(const std::string& stored, std::string* name, std::string* legend, std::string* info) {
  // One newer separator anywhere decides for the whole string: "a*@$b*!&c" gives the name "a*@$b"
  // and the legend "c".
  const bool current = stored.find(kDataSetTextSeparator) != std::string::npos;
  const std::string sep = current ? kDataSetTextSeparator : kDataSetTextSeparatorOld;
  const size_t first = stored.find(sep);
  if (first == std::string::npos) {
    *name = stored;
    return;
  }
  *name = stored.substr(0, first);
  const std::string rest = stored.substr(first + sep.size());
  const size_t second = rest.find(sep);
  if (second == std::string::npos) {
    *legend = rest;
    return;
  }
  *legend = rest.substr(0, second);
  *info = current ? rest.substr(second + sep.size()) : rest.substr(second);
}

bool IsStorableDataSetText(const std::string& text) {
  return text.find(kDataSetTextSeparator) == std::string::npos;
}

void CSerData::NewSerialize(fc::CArchive& ar) {
  if (ar.IsStoring()) {
    // Tested before the header is written, so a refused blob leaves no half record behind; the
    // count field has 32 bits.
    if (m_data.empty() || m_data.size() > UINT32_MAX)
      throw fc::CArchiveException(fc::CArchiveException::genericException, "CSerData");
    fc::WriteRecordHeader(ar, kTagBlob, 4);
    ar << uint32_t(m_data.size());
    ar.Write(m_data.data(), m_data.size());
    return;
  }
  uint16_t tag = 0;
  uint32_t size = 0;
  fc::ReadRecordHeader(ar, &tag, &size);
  if (tag != kTagBlob) throw fc::CArchiveException(fc::CArchiveException::badSchema, "CSerData");
  uint32_t n = 0;
  ar >> n;
  ReadBytes(ar, n, &m_data);
}

void CSerData::Serialize(fc::CArchive& ar) {
  if (ar.IsStoring()) throw fc::CArchiveException(fc::CArchiveException::genericException, "CSerData");
  uint32_t n = 0;
  ar >> n;
  ReadBytes(ar, n, &m_data);
}

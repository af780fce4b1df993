// The joined stored texts and the refusal of texts that hold their separator.
#include "stored_texts.h"

#include <cstdio>

#include "dataset_common.h"
#include "lm_sl/ql_extension.h"
#include "model/axis_data.h"
#include "xlib/x_reason.h"

const char* const kLayerMasterSeparator = "::";

const std::vector<StoredTextField>& StoredTextFields() {
  static const std::vector<StoredTextField> fields = {
      {kDataSetTextSeparator, "a dataset's name, legend and info text"},
      {kLayerMasterSeparator, "a diagram's name and the diagram whose y grid it follows"},
      {kAxisDateFormatSeparator, "a date axis's first tick label and its date format"},
  };
  return fields;
}

bool HoldsSeparator(const std::string& text, const char* separator) {
  return text.find(separator) != std::string::npos;
}

std::string SeparatorReason(const char* separator) {
  char buf[200];
  std::snprintf(buf, sizeof buf, x_said("the text holds \"%s\", which the stored form puts between its texts"),
                separator);
  return buf;
}

intptr_t RefuseSeparator(ObjStatus* st, const char* separator) {
  // A failure of the method like any other: it answers 0, and the script
  // hears why beside it.
  return objreg_refuse(st, 0, SeparatorReason(separator).c_str());
}

bool StorableOrRefused(ObjStatus* st, const std::string& text, const char* separator) {
  if (!HoldsSeparator(text, separator)) return true;
  RefuseSeparator(st, separator);
  return false;
}

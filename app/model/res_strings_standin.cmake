# Copies the string tables of resources/en and resources/de into a C++ file
# (run by CMake at build time): -DEN=... -DDE=... -DOUT=...
file(READ ${EN} en_text)
file(READ ${DE} de_text)
file(WRITE ${OUT}.tmp
  "// Generated from resources/*/strings.txt; do not edit.\n"
  "extern const char* const kv_res_strings_en;\n"
  "extern const char* const kv_res_strings_de;\n"
  "const char* const kv_res_strings_en = R\"KVRES(${en_text})KVRES\";\n"
  "const char* const kv_res_strings_de = R\"KVRES(${de_text})KVRES\";\n")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)

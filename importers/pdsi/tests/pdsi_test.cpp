// lm_pdsi's script functions called as the interpreter calls them.
#include <gtest/gtest.h>
TEST(Pdsi, Placeholder) {}

#include <gtest/gtest.h>
TEST(LayerTools, Builds) {}

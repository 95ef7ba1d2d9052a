#include "charts/ChartHelper.h"
#include <gtest/gtest.h>
TEST(ChartHelper, Builds3) {}

// Layout of the colour bar's scale and the small drawing helpers the colour bar and the markers share.
#pragma once

#include "qv_link/QvLinkImage.h"

#include <string>
#include <vector>

namespace qvlink {

struct ColorBarTick {
    int y = 0;
    int length = 0;
    bool labelled = false;
    int value = 0;
};

struct ColorBarLayout {
    int x0 = 0;
    int rows = 0; // rows of the colour strip
    float high = 0;
    float low = 0;
    std::string highLabel; // UTF-8; empty for an unknown unit
    std::string lowLabel;
    int step = 0;
    int count = 0;
    std::vector<ColorBarTick> ticks; // major ticks first (top, bottom, between), then the minor ones
};

ColorBarLayout LayoutColorBar(int width, int height, float level, float span, int unit);

} // namespace qvlink

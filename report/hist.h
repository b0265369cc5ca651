// Column heights of the charts: how many pixels a value takes when hitsmax fills imageH
// pixels.  Used by the load chart for every history row; pure arithmetic, no state.
#pragma once
#include <cstdint>

// floor(hitsarray * imageH / hitsmax), the product formed in 64 bits so that a large
// hitsmax (a fast channel) cannot overflow it.  hitsmax 0 or imageH <= 0 give 0.
int getbarHeight(std::uint32_t hitsmax, int imageH, std::uint32_t hitsarray);

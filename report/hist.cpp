/*
 * Scales a value to pixels, capped at INT32_MAX: 50 of 200 at 270 gives 67.
 */
#include "report/hist.h"

int getbarHeight(std::uint32_t hitsmax, int imageH, std::uint32_t hitsarray) {
    if (hitsmax == 0 || imageH <= 0) return 0;
    std::uint64_t h = std::uint64_t(hitsarray) * std::uint64_t(imageH) / hitsmax;
    return h > std::uint64_t(INT32_MAX) ? INT32_MAX : int(h);
}

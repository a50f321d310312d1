// Ordering of the alpha list.
#include "render/mvDrawList.h"

#include <algorithm>
#include <cmath>

bool depthBefore(const mvAlphaEntry& a, const mvAlphaEntry& b) {
    if (std::isnan(a.depth)) return false;
    if (std::isnan(b.depth)) return true;
    return a.depth < b.depth;
}

void sortByDepth(mvAlphaList& list) {
    std::sort(list.begin(), list.end(), depthBefore);
}

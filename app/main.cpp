// mvengine: program entry.
#include <cstdio>

int main() {
    std::puts("mvengine: the demo comes with the script language.");
    return 0;
}

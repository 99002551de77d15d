#include <cstdio>

int main() {
    std::fprintf(stderr, "ostwind: this program is not built yet\n");
    return 2;
}

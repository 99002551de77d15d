#include <cstdio>

int main() {
    std::fprintf(stderr, "tarnmod: this program is not built yet\n");
    return 2;
}

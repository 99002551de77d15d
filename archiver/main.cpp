#include <cstdio>

int main() {
    std::fprintf(stderr, "bellcrate: this program is not built yet\n");
    return 2;
}

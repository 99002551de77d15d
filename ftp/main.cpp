/*
 * Writes one line to stderr and ends with status 2.
 */
#include <cstdio>

int main() {
    std::fprintf(stderr, "marlgate: this program is not built yet\n");
    return 2;
}

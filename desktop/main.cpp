#include <cstdio>

int main() {
    std::fputs(
        "Larkwell: the desktop application is not built yet; run `make test` for the core.\n",
        stderr);
    return 1;
}

#include "lw/desktop/application/startup.h"

#include <cstdio>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

int main(int argc, char** argv) {
#if defined(__GLIBC__)
    // Before any thread starts: the replay on the thread pool then allocates from the main heap,
    // which the replay's heap-growth hint grows.
    mallopt(M_ARENA_MAX, 1);
#endif
    return lw::run_startup(argc, argv, [](lw::Application&) {
        std::fputs("Larkwell: the main window is not built yet; run `make test` for the core.\n",
                   stderr);
        return 1;
    });
}

#include "lw/desktop/application/startup.h"
#include "lw/desktop/main_window/main_window.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

int main(int argc, char** argv) {
#if defined(__GLIBC__)
    // Before any thread starts: the replay on the thread pool then allocates from the main heap,
    // which the replay's heap-growth hint grows.
    mallopt(M_ARENA_MAX, 1);
#endif
    return lw::run_startup(argc, argv, &lw::run_main_window);
}

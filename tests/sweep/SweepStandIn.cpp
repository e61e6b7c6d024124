// Takes the tool's place in a staged run of the sweep (SKOLVANE_SWEEP_STAGE):
// "hang" never ends, "fault" ends by an access violation, as a run of the
// tool that went wrong would. Nothing else; no output.
// Usage: SweepStandIn hang|fault
#include <windows.h>

#include <cstring>

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "hang") == 0) {
        Sleep(INFINITE);
    }
    if (argc == 2 && std::strcmp(argv[1], "fault") == 0) {
        // A write to the first page, which is never mapped.
        volatile int* const nowhere = reinterpret_cast<volatile int*>(static_cast<UINT_PTR>(argc - 2));
        *nowhere = 1;
    }
    return 2;
}

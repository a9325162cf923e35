/* A stand-in for the control file: DllRegisterServer records its call in the
 * file named by LUMO_TEST_MARKER and returns LUMO_TEST_RESULT (default 0). */
#include <stdio.h>
#include <stdlib.h>

__attribute__((visibility("default"))) int DllRegisterServer(void) {
    const char* marker = getenv("LUMO_TEST_MARKER");
    if (marker) {
        FILE* f = fopen(marker, "a");
        if (f) {
            fputs("registered\n", f);
            fclose(f);
        }
    }
    const char* result = getenv("LUMO_TEST_RESULT");
    return result ? atoi(result) : 0;
}

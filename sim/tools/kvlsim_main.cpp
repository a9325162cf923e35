// kvlsim: plays simulated modules on loopback until interrupted.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "device.h"

int main(int argc, char** argv) {
    std::string model = argc > 1 ? argv[1] : "KVL-P7142S";
    sim::Device device(model);
    std::printf("kvlsim: model %s (server not built yet)\n", model.c_str());
    return 0;
}

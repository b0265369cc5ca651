// devsim: the simulated device console on a pseudo-terminal (see devsim --help).
#include <cstdio>
#include <string>

#include "tools/devsim_options.h"
#include "tools/devsim_pty.h"

int main(int argc, char **argv) {
    DevSimOptions opt;
    std::string err;
    switch (devsimparse(argc, argv, opt, err)) {
    case DevSimParse::help:
        std::fputs(devsimhelp(), stdout);
        return 0;
    case DevSimParse::error:
        std::fprintf(stderr, "devsim: %s (see devsim --help)\n", err.c_str());
        return 2;
    case DevSimParse::run:
        break;
    }
    return devsimrun(opt);
}

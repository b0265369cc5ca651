// Test helper: where the built programs are.  The build gives every test program the
// folder of the built programs as VARLMON_BIN (cmake/tests.cmake); bin("plovix") is the
// path of one of them and built() says whether it is there and executable, so a test can
// skip while a program has not been built.
#pragma once
#include <string>
#include <unistd.h>

#ifndef VARLMON_BIN
#error "VARLMON_BIN (the folder of the built programs) is not defined for this test target"
#endif

inline std::string bin(const std::string &name) {
    return std::string(VARLMON_BIN) + "/" + name;
}

inline bool built(const std::string &name) {
    return access(bin(name).c_str(), X_OK) == 0;
}

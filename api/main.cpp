// plovapi, the JSON interface CGI: answers the one request of QUERY_STRING on standard
// output, from the working directory's plovapi.cfg.
#include <cstdlib>
#include <ctime>
#include <iostream>

#include "api/plovapi.h"

int main() {
    std::ios::sync_with_stdio(false);
    apirequest(std::getenv("QUERY_STRING"), ".", std::int64_t(std::time(nullptr)), std::cout);
    std::cout.flush();
    return 0;
}

// plovapi, the JSON interface CGI: answers the one request of QUERY_STRING on standard
// output, from the working directory's plovapi.cfg.  With arguments it is the operator's
// tool of apioptions.h.
#include <cstdlib>
#include <ctime>
#include <iostream>

#include "api/apioptions.h"
#include "api/plovapi.h"

int main(int argc, char **argv) {
    std::ios::sync_with_stdio(false);
    if (argc > 1) return apioptions(argc, argv, ".", std::cout, std::cerr);
    apirequest(std::getenv("QUERY_STRING"), ".", std::int64_t(std::time(nullptr)), std::cout);
    std::cout.flush();
    return 0;
}

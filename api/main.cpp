// plovapi, the JSON interface: started by a FastCGI server (lighttpd's mod_fastcgi), it
// answers requests from the settings in its own directory, renewing itself after its
// bound of requests (apiserver.h); started as a CGI, it answers the one request of
// QUERY_STRING on standard output, from the working directory's plovapi.cfg.  With
// arguments it is the operator's tool of apioptions.h.
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>

#include "api/apioptions.h"
#include "api/apiserver.h"
#include "api/plovapi.h"

int main(int argc, char **argv) {
    if (argc <= 1 && startedbyfastcgi()) {
        // The directory of the program as the web server names it (a link's own), as a
        // CGI runs in it.
        std::string self = argv[0] != nullptr ? argv[0] : "";
        std::size_t slash = self.rfind('/');
        std::string dir = slash == std::string::npos ? "." : self.substr(0, slash);
        int status =
            servefastcgi(slash == 0 ? "/" : dir, maxrequests(std::getenv("PLOVAPI_MAX_REQUESTS")));
        if (status != servedbound) return status;
        renew(argv);
        return 0; // it could not: the web server starts another
    }
    std::ios::sync_with_stdio(false);
    if (argc > 1) return apioptions(argc, argv, ".", std::cout, std::cerr);
    apirequest(std::getenv("QUERY_STRING"), ".", std::int64_t(std::time(nullptr)), std::cout);
    std::cout.flush();
    return 0;
}

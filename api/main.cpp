// plovapi, the JSON interface: started by a FastCGI server (lighttpd's mod_fastcgi), it
// answers requests until its bound from the settings in its own directory; started as a
// CGI, it answers the one request of QUERY_STRING on standard output, from the working
// directory's plovapi.cfg.
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>

#include "api/apiserver.h"
#include "api/plovapi.h"

int main(int, char **argv) {
    if (startedbyfastcgi()) {
        // The directory of the program as the web server names it (a link's own), as a
        // CGI runs in it.
        std::string self = argv[0] != nullptr ? argv[0] : "";
        std::size_t slash = self.rfind('/');
        std::string dir = slash == std::string::npos ? "." : self.substr(0, slash);
        return servefastcgi(slash == 0 ? "/" : dir,
                            maxrequests(std::getenv("PLOVAPI_MAX_REQUESTS")));
    }
    std::ios::sync_with_stdio(false);
    apirequest(std::getenv("QUERY_STRING"), ".", std::int64_t(std::time(nullptr)), std::cout);
    std::cout.flush();
    return 0;
}

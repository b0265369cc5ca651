#include "api/apiserver.h"

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <fcgiapp.h>
#include <ostream>
#include <unistd.h>

#include "api/apicache.h"
#include "api/fcgiout.h"
#include "api/plovapi.h"

long maxrequests(const char *setting) {
    if (setting == nullptr || *setting == '\0') return defaultmaxrequests;
    char *end = nullptr;
    const long n = std::strtol(setting, &end, 10);
    return *end == '\0' && n >= 0 ? n : defaultmaxrequests;
}

bool startedbyfastcgi() {
    return FCGX_IsCGI() == 0;
}

int servefastcgi(const std::string &workdir, long bound) {
    // An answer cut off by the web server must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    if (FCGX_Init() != 0) return 1;
    FCGX_Request req;
    if (FCGX_InitRequest(&req, 0, 0) != 0) return 1;
    setcaching(true);
    long served = 0;
    for (; bound == 0 || served < bound; ++served) {
        if (FCGX_Accept_r(&req) < 0) break;
        FcgiOut buf(req.out);
        std::ostream out(&buf);
        const char *query = FCGX_GetParam("QUERY_STRING", req.envp);
        try {
            apirequest(query, workdir, std::int64_t(std::time(nullptr)), out);
        } catch (const std::exception &) {
            // Out of memory on a huge log, say: this request fails, the next ones go on
            // with nothing kept.
            clearcaches();
            out << "Status: 500 Internal Server Error\nContent-Type: application/json\n"
                   "Cache-Control: no-store\n\n{\"error\":\"the answer could not be made\"}\n";
        }
        // No flush here: FCGX_Finish_r sends what is buffered, the stream's end and the
        // request's end in one write, so the web server has the whole answer at one read.
        // Detached, the request's connection is closed as soon as the answer is written;
        // attached, libfcgi would wait for the web server to close its end first, and the
        // process could take no other request meanwhile.
        FCGX_Detach(&req);
        FCGX_Finish_r(&req);
    }
    FCGX_Free(&req, 1);
    return bound != 0 && served >= bound ? servedbound : 0;
}

void renew(char **argv) {
    if (argv[0] != nullptr && argv[0][0] == '/') execv(argv[0], argv);
    execv("/proc/self/exe", argv);
}

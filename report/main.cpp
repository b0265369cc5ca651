// plovix, the report CGI: answers the one request of QUERY_STRING on standard output.
#include <cstdio>

#include "report/plovshow.h"

int main() {
    return plovshow(stdout);
}

// plovapi's command line, for the operator (the CGI takes no arguments): "--rebuild NAME"
// derives every row of device NAME's day ledger again from the daily logs that are left
// (rows whose logs are gone stay), "--help" says so.  Reads plovapi.cfg in workdir like a
// request.  Called by plovapi's main when it has arguments; returns the exit code: 0 done,
// 1 the ledger could not be written, 2 a bad command line, an unknown device or a site
// without cachedir=.
#pragma once
#include <ostream>
#include <string>

int apioptions(int argc, char **argv, const std::string &workdir, std::ostream &out,
               std::ostream &err);

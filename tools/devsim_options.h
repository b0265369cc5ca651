// Command-line flags of devsim: parsing into DevSimOptions and the --help text.
#pragma once
#include <string>

#include "tools/devsim_device.h"

enum class DevSimParse { run, help, error };

// Parses argv; on error, err holds a one-line reason.
DevSimParse devsimparse(int argc, char **argv, DevSimOptions &opt, std::string &err);

// The usage text that --help prints.
const char *devsimhelp();

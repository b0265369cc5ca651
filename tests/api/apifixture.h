// Test helper: a site of the JSON interface in a temporary directory (plovapi.cfg, one
// folder per device with plovix.cfg and maybe dravik.cfg, log directories), and one
// request answered in-process, split into its status, headers and body.
#pragma once
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>

#include "api/plovapi.h"
#include "testutil/logfixture.h"
#include "testutil/tempdir.h"

struct ApiAnswer {
    int status = 0;
    std::string headers; // up to the empty line
    std::string body;
};

class ApiSiteDir {
  public:
    explicit ApiSiteDir(const std::string &cfg = "devices=devs\n") {
        dir_.write("plovapi.cfg", cfg);
        std::filesystem::create_directories(dir_.file("devs"));
    }
    // A device folder with its plovix.cfg (logpath pointing at logs/<label>/ unless the
    // settings name one) and, when port is not empty, a dravik.cfg naming it.
    std::string device(const std::string &label, const std::string &settings = "",
                       const std::string &port = "") {
        std::string folder = "devs/" + label;
        std::filesystem::create_directories(dir_.file(folder));
        std::string logs = dir_.file("logs/" + label);
        std::filesystem::create_directories(logs);
        std::string cfg = settings.find("logpath=") == std::string::npos
                              ? "logpath=" + logs + "/\n" + settings
                              : settings;
        dir_.write(folder + "/plovix.cfg", cfg);
        if (!port.empty()) dir_.write(folder + "/dravik.cfg", "devname=" + port + "\r\n");
        return logs;
    }
    const TempDir &dir() const { return dir_; }

    ApiAnswer get(const std::string &query, std::int64_t now = 0) const {
        std::ostringstream out;
        ApiAnswer a;
        a.status = apirequest(query.c_str(), dir_.path(), now, out);
        std::string all = out.str();
        std::size_t blank = all.find("\n\n");
        a.headers = all.substr(0, blank == std::string::npos ? all.size() : blank + 1);
        a.body = blank == std::string::npos ? "" : all.substr(blank + 2);
        return a;
    }

  private:
    TempDir dir_;
};

// Shape of a shipped settings file, read line by line: each line is a comment ("#",
// no "=" anywhere, since the settings readers find a key anywhere in a line), empty, or
// "key=value" with a key of the program's that no earlier line has named (the readers
// take the first line holding a key, so a repeated key would be silently ignored).
#pragma once
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace shipped {

inline std::string path(const std::string &name) {
    return std::string(VARLMON_SRC) + "/packaging/files/" + name;
}

// The faults found in file; empty when it has the shape above.
inline std::vector<std::string> shapefaults(const std::string &file,
                                            const std::set<std::string> &keys) {
    std::vector<std::string> faults;
    std::ifstream in(file);
    if (!in) return {"cannot read " + file};
    std::set<std::string> seen;
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        std::string where = file + ":" + std::to_string(n) + ": ";
        if (line.find('\r') != std::string::npos) faults.push_back(where + "CR in line");
        if (line.empty()) continue;
        if (line[0] == '#') {
            if (line.find('=') != std::string::npos) faults.push_back(where + "'=' in a comment");
            continue;
        }
        std::size_t eq = line.find('=');
        std::string key = eq == std::string::npos ? line : line.substr(0, eq + 1);
        if (!keys.count(key))
            faults.push_back(where + "not a known key: " + line);
        else if (!seen.insert(key).second)
            faults.push_back(where + "key named twice: " + key);
        if (line.size() > 78)
            faults.push_back(where + "a key line longer than one 79-character piece");
    }
    return faults;
}

// content with every "/varlmon/default/" replaced by "/varlmon/" + name + "/", as the
// device script makes the settings of another device.
inline std::string fordevice(std::string content, const std::string &name) {
    const std::string from = "/varlmon/default/", to = "/varlmon/" + name + "/";
    for (std::size_t p = content.find(from); p != std::string::npos;
         p = content.find(from, p + to.size()))
        content.replace(p, from.size(), to);
    return content;
}

} // namespace shipped

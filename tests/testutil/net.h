// Test helper: ports of 127.0.0.1 for the servers a test starts (the shell tests have the
// same in ports.sh).  freeport() asks the kernel for a port that is free now; another test
// may take it before the server binds it, so listens() says whether the server with a
// given process id holds the listening socket (an answer on the port alone does not say
// the server is ours).
#pragma once
#include <arpa/inet.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

inline int freeport() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(s, (sockaddr *)&a, sizeof a) != 0 || getsockname(s, (sockaddr *)&a, &len) != 0) {
        close(s);
        return -1;
    }
    close(s);
    return ntohs(a.sin_port);
}

// True when process pid holds the socket that listens on 127.0.0.1:port.
inline bool listens(pid_t pid, int port) {
    std::ifstream tcp("/proc/net/tcp");
    std::string line, inode;
    char want[32];
    std::snprintf(want, sizeof want, "0100007F:%04X", port);
    std::getline(tcp, line); // the heading
    while (std::getline(tcp, line)) {
        std::istringstream f(line);
        std::string sl, local, remote, state, queues, timer, retr, uid, timeout, ino;
        f >> sl >> local >> remote >> state >> queues >> timer >> retr >> uid >> timeout >> ino;
        if (local == want && state == "0A") inode = ino; // 0A: LISTEN
    }
    if (inode.empty()) return false;
    const std::string socket = "socket:[" + inode + "]";
    std::error_code ec;
    for (const auto &e :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code lec;
        if (std::filesystem::read_symlink(e.path(), lec).string() == socket) return true;
    }
    return false;
}

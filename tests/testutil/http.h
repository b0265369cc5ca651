// Test helper: HTTP requests to the servers a test starts on 127.0.0.1.  httpget() sends
// one GET as HTTP/1.0 and reads the answer to its end; the answer is whole (ok) when it
// has a status line, headers and the body length the server announced, if it announced
// one.  A server that says nothing for the given seconds leaves the answer not ok, so a
// hang fails the test instead of holding it.  httpbody() is the body of a 200 answer, or
// "" for anything else.
#pragma once
#include <arpa/inet.h>
#include <cstdint>
#include <cstdlib>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

struct HttpAnswer {
    bool ok = false; // connected, sent, read to the end
    int status = 0;
    std::string headers, body;
};

inline HttpAnswer httpget(int port, const std::string &path, int seconds = 120) {
    HttpAnswer r;
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return r;
    timeval tv{seconds, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(std::uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string all;
    bool whole = false;
    const std::string req = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    if (connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        send(s, req.data(), req.size(), MSG_NOSIGNAL) == ssize_t(req.size())) {
        char buf[65536];
        for (;;) {
            ssize_t n = recv(s, buf, sizeof buf, 0);
            if (n < 0) break; // time-out or error: incomplete
            if (n == 0) {
                whole = true;
                break;
            }
            all.append(buf, std::size_t(n));
        }
    }
    close(s);
    std::size_t end = all.find("\r\n\r\n");
    if (!whole || end == std::string::npos || all.compare(0, 7, "HTTP/1.") != 0 ||
        all.size() < 12 || all[8] != ' ')
        return r;
    r.status = std::atoi(all.c_str() + 9);
    r.headers = all.substr(0, end);
    r.body = all.substr(end + 4);
    // Complete when the body has the length the server announced (if it did).
    std::size_t cl = r.headers.find("Content-Length: ");
    if (cl != std::string::npos && std::stoul(r.headers.substr(cl + 16)) != r.body.size()) return r;
    r.ok = true;
    return r;
}

inline std::string httpbody(int port, const std::string &path, int seconds = 120) {
    HttpAnswer a = httpget(port, path, seconds);
    return a.ok && a.status == 200 ? a.body : "";
}

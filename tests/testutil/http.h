// Test helper: HTTP requests to the servers a test starts on 127.0.0.1.  httpget() sends
// one GET as HTTP/1.0 and reads the answer to its end; the answer is whole (ok) when it
// has a status line, headers and the body length the server announced, if it announced
// one.  A server that says nothing for the given seconds leaves the answer not ok, so a
// hang fails the test instead of holding it.  httpbody() is the body of a 200 answer, or
// "" for anything else.  HttpConnection sends one GET after another as HTTP/1.1 on one
// kept-alive connection, as a browser's page or a Prometheus scrape does, and connects
// again when the server has closed it.
#pragma once
#include <arpa/inet.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

// A socket connected to 127.0.0.1:port with time-outs of seconds, or -1.
inline int httpconnect(int port, int seconds) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    timeval tv{seconds, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(std::uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        close(s);
        return -1;
    }
    return s;
}

inline HttpAnswer httpget(int port, const std::string &path, int seconds = 120) {
    HttpAnswer r;
    int s = httpconnect(port, seconds);
    if (s < 0) return r;
    std::string all;
    bool whole = false;
    const std::string req = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    if (send(s, req.data(), req.size(), MSG_NOSIGNAL) == ssize_t(req.size())) {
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

class HttpConnection {
  public:
    explicit HttpConnection(int port, int seconds = 120) : port_(port), seconds_(seconds) {}
    ~HttpConnection() { shut(); }
    HttpConnection(const HttpConnection &) = delete;
    HttpConnection &operator=(const HttpConnection &) = delete;

    // One GET of path; the answer is whole when its headers and the body its
    // Content-Length announced came, or its last chunk (chunked), or without either all
    // up to the server's close.  A kept connection the server
    // closed before the answer began is made again once.
    HttpAnswer get(const std::string &path) {
        const std::string req = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        for (int attempt = 0; attempt < 2; ++attempt) {
            const bool reused = s_ >= 0;
            if (s_ < 0) {
                buf_.clear();
                s_ = httpconnect(port_, seconds_);
            }
            if (s_ < 0) return {};
            bool began = false;
            HttpAnswer r;
            if (send(s_, req.data(), req.size(), MSG_NOSIGNAL) == ssize_t(req.size()))
                r = answer(began);
            else
                shut();
            if (r.ok || began || !reused) return r;
        }
        return {};
    }

  private:
    HttpAnswer answer(bool &began) {
        HttpAnswer r;
        std::size_t end;
        while ((end = buf_.find("\r\n\r\n")) == std::string::npos)
            if (!more(began)) return r;
        if (buf_.compare(0, 7, "HTTP/1.") != 0 || end < 12 || buf_[8] != ' ') {
            shut();
            return r;
        }
        r.status = std::atoi(buf_.c_str() + 9);
        r.headers = buf_.substr(0, end);
        buf_.erase(0, end + 4);
        const char *h = r.headers.c_str();
        const char *cl = strcasestr(h, "\r\nContent-Length: ");
        if (strcasestr(h, "\r\nTransfer-Encoding: chunked") != nullptr)
            r.ok = chunks(r.body, began);
        else if (cl != nullptr)
            r.ok = sized(r.body, std::strtoul(cl + 18, nullptr, 10), began);
        else // up to the close; another transfer coding is not read
            r.ok = toclose(r.body, began) && strcasestr(h, "\r\nTransfer-Encoding: ") == nullptr;
        if (strcasestr(h, "\r\nConnection: close") != nullptr) shut();
        return r;
    }
    // A body of length bytes into body; false when it is cut off.
    bool sized(std::string &body, std::size_t length, bool &began) {
        while (buf_.size() < length)
            if (!more(began)) return false;
        body = buf_.substr(0, length);
        buf_.erase(0, length);
        return true;
    }
    // What comes up to the server's close into body.
    bool toclose(std::string &body, bool &began) {
        while (more(began)) {
        }
        body.swap(buf_);
        buf_.clear();
        return true;
    }
    // A chunked body into body (its trailer lines read past); false when it is cut off.
    bool chunks(std::string &body, bool &began) {
        for (;;) {
            std::size_t eol;
            while ((eol = buf_.find("\r\n")) == std::string::npos)
                if (!more(began)) return false;
            char *end = nullptr;
            const unsigned long size = std::strtoul(buf_.c_str(), &end, 16);
            if (end == buf_.c_str()) return false;
            buf_.erase(0, eol + 2);
            if (size == 0) break;
            while (buf_.size() < size + 2)
                if (!more(began)) return false;
            body.append(buf_, 0, size);
            buf_.erase(0, size + 2);
        }
        for (;;) { // the trailer, up to its empty line
            std::size_t eol;
            while ((eol = buf_.find("\r\n")) == std::string::npos)
                if (!more(began)) return false;
            buf_.erase(0, eol + 2);
            if (eol == 0) return true;
        }
    }
    // Reads what came; false at the end or on an error (the connection is closed then).
    bool more(bool &began) {
        char b[65536];
        const ssize_t n = s_ < 0 ? -1 : recv(s_, b, sizeof b, 0);
        if (n <= 0) {
            shut();
            return false;
        }
        began = true;
        buf_.append(b, std::size_t(n));
        return true;
    }
    void shut() {
        if (s_ >= 0) close(s_);
        s_ = -1;
    }

    int port_, seconds_;
    int s_ = -1;
    std::string buf_; // what came behind the last answer
};

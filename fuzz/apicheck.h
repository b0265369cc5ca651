// Checks of the JSON interface's answers for the fuzz targets: the CGI response splits
// into headers and a body; a JSON body is one well-formed JSON value (RFC 8259: objects,
// arrays, strings with their escapes and no raw control characters, numbers, literals)
// followed by one newline; a metrics body is the Prometheus text format's lines (HELP,
// TYPE, and one sample "name{device="..."} value" with a finite number).  Each check
// stops the run through FUZZ_CHECK.
#pragma once
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzzenv.h"

namespace apicheck {

class Json {
  public:
    explicit Json(std::string_view s) : s_(s) {}
    // True when the whole text is one JSON value.
    bool whole() {
        if (!value(0)) return false;
        return p_ == s_.size();
    }

  private:
    bool eat(char c) {
        if (p_ < s_.size() && s_[p_] == c) {
            ++p_;
            return true;
        }
        return false;
    }
    bool literal(std::string_view w) {
        if (s_.substr(p_, w.size()) != w) return false;
        p_ += w.size();
        return true;
    }
    bool string() {
        if (!eat('"')) return false;
        while (p_ < s_.size()) {
            unsigned char c = static_cast<unsigned char>(s_[p_++]);
            if (c == '"') return true;
            if (c < 0x20) return false;
            if (c != '\\') continue;
            if (p_ >= s_.size()) return false;
            char e = s_[p_++];
            if (e == 'u') {
                for (int i = 0; i < 4; ++i, ++p_)
                    if (p_ >= s_.size() || hexdigit(s_[p_]) < 0) return false;
            } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
                return false;
            }
        }
        return false;
    }
    bool digits() {
        std::size_t start = p_;
        while (p_ < s_.size() && s_[p_] >= '0' && s_[p_] <= '9')
            ++p_;
        return p_ > start;
    }
    bool number() {
        eat('-');
        if (eat('0')) {
        } else if (!digits()) {
            return false;
        }
        if (eat('.') && !digits()) return false;
        if (eat('e') || eat('E')) {
            if (!eat('+')) eat('-');
            if (!digits()) return false;
        }
        return true;
    }
    bool value(int depth) {
        if (depth > 64 || p_ >= s_.size()) return false;
        char c = s_[p_];
        if (c == '{') {
            ++p_;
            if (eat('}')) return true;
            do {
                if (!string() || !eat(':') || !value(depth + 1)) return false;
            } while (eat(','));
            return eat('}');
        }
        if (c == '[') {
            ++p_;
            if (eat(']')) return true;
            do {
                if (!value(depth + 1)) return false;
            } while (eat(','));
            return eat(']');
        }
        if (c == '"') return string();
        if (c == 't') return literal("true");
        if (c == 'f') return literal("false");
        if (c == 'n') return literal("null");
        return number();
    }
    static int hexdigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    std::string_view s_;
    std::size_t p_ = 0;
};

// A metrics body: every line a comment of the format or one sample with a finite value.
inline void checkmetrics(std::string_view body) {
    while (!body.empty()) {
        std::size_t nl = body.find('\n');
        FUZZ_CHECK(nl != std::string_view::npos);
        std::string_view line = body.substr(0, nl);
        body.remove_prefix(nl + 1);
        if (line.substr(0, 7) == "# HELP " || line.substr(0, 7) == "# TYPE ") continue;
        FUZZ_CHECK(line.substr(0, 8) == "varlmon_");
        std::size_t open = line.find("{device=\"");
        std::size_t close = line.find("\"} ");
        FUZZ_CHECK(open != std::string_view::npos && close != std::string_view::npos &&
                   close > open);
        std::string value(line.substr(close + 3));
        char *end = nullptr;
        double v = std::strtod(value.c_str(), &end);
        FUZZ_CHECK(!value.empty() && *end == '\0' && std::isfinite(v));
    }
}

struct Response {
    std::string headers, body;
    bool metrics = false;
};

// Splits a CGI response and checks it: a Content-Type header, a status line exactly
// when the status is not 200, and a body of its kind.
inline Response checkresponse(const std::string &out, int status) {
    FUZZ_CHECK(status == 200 || status == 400 || status == 403 || status == 404 || status == 500);
    std::size_t blank = out.find("\n\n");
    FUZZ_CHECK(blank != std::string::npos);
    Response r;
    r.headers = out.substr(0, blank + 1);
    r.body = out.substr(blank + 2);
    FUZZ_CHECK((r.headers.rfind("Status: ", 0) == 0) == (status != 200));
    r.metrics = r.headers.find("Content-Type: text/plain; version=0.0.4") != std::string::npos;
    if (r.metrics) {
        FUZZ_CHECK(status == 200);
        checkmetrics(r.body);
    } else {
        FUZZ_CHECK(r.headers.find("Content-Type: application/json\n") != std::string::npos);
        FUZZ_CHECK(!r.body.empty() && r.body.back() == '\n');
        Json j(std::string_view(r.body).substr(0, r.body.size() - 1));
        FUZZ_CHECK(j.whole());
        FUZZ_CHECK((r.body.rfind("{\"error\":", 0) == 0) == (status != 200));
    }
    return r;
}

} // namespace apicheck

// An output stream buffer onto a FastCGI request's output (libfcgi's FCGX_Stream), so
// that apirequest writes its answer through std::ostream whether it goes to a CGI's
// standard output or to the web server over FastCGI.  No buffer of its own: libfcgi
// buffers the stream and sends it in records.  Used by the FastCGI loop (apiserver).
#pragma once
#include <streambuf>

struct FCGX_Stream;

class FcgiOut : public std::streambuf {
  public:
    explicit FcgiOut(FCGX_Stream *out) : out_(out) {}

  protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char *s, std::streamsize n) override;
    int sync() override;

  private:
    FCGX_Stream *out_;
};

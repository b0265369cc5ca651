// Helpers of the whole-program tests: start devsim on a pseudo-terminal and dravik in a
// directory of its own (standard input a pipe, output into files there), both through
// the tests' one Process helper, which stops them by process id.
#pragma once
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "testutil/bin.h"
#include "testutil/process.h"
#include "testutil/tempdir.h"
#include "testutil/wait.h"

namespace prog {

inline bool contains(const std::string &file, const std::string &text) {
    return TempDir::read(file).find(text) != std::string::npos;
}

inline std::size_t count(const std::string &s, const std::string &what) {
    std::size_t n = 0;
    for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1))
        ++n;
    return n;
}

// devsim on a pseudo-terminal, with a transcript of what it received.
class Devsim {
  public:
    Devsim(const TempDir &dir, std::vector<std::string> flags = {},
           const std::vector<std::string> &env = {})
        : transcript_(dir.file("transcript.txt")), out_(dir.file("devsim.out")) {
        std::vector<std::string> argv{bin("devsim"), "--with-parent", "--transcript", transcript_};
        argv.insert(argv.end(), flags.begin(), flags.end());
        proc_ = std::make_unique<Process>(
            Command(argv).in(dir.path()).with(env).nokeys().tofiles(out_, dir.file("devsim.err")));
        waitfor([&] { return TempDir::read(out_).find('\n') != std::string::npos; },
                std::chrono::seconds(30));
        std::string o = TempDir::read(out_);
        slave_ = o.substr(0, o.find('\n'));
    }
    ~Devsim() {
        if (proc_->running()) {
            proc_->signal(SIGTERM);
            proc_->wait(std::chrono::seconds(10));
        }
    }
    const std::string &slave() const { return slave_; }
    std::string received() const { return TempDir::read(transcript_); }
    Process &process() { return *proc_; }

  private:
    std::string transcript_, out_, slave_;
    std::unique_ptr<Process> proc_;
};

// dravik in dir with its keys on a pipe.
class Dravik {
  public:
    Dravik(const TempDir &dir, const std::vector<std::string> &env = {})
        : out_(dir.file("dravik.out")), err_(dir.file("dravik.err")),
          proc_(Command({bin("dravik")}).in(dir.path()).with(env).tofiles(out_, err_)) {}
    void type(const std::string &keys) { proc_.send(keys); }
    // No more keys.
    void endkeys() { proc_.closeinput(); }
    std::string out() const { return TempDir::read(out_); }
    std::string err() const { return TempDir::read(err_); }
    bool saidout(const std::string &s) const { return out().find(s) != std::string::npos; }
    Process &process() { return proc_; }

  private:
    std::string out_, err_;
    Process proc_;
};

} // namespace prog

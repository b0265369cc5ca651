// Test helper: a disk that is full for this process.  While a FileLimit lives, no file
// written by the process may grow beyond limit bytes (RLIMIT_FSIZE): a write that crosses
// the limit is cut short, the next one fails with EFBIG (SIGXFSZ is ignored meanwhile).
// lift() ends it early, as when space is freed.
#pragma once
#include <csignal>
#include <sys/resource.h>

class FileLimit {
  public:
    explicit FileLimit(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldxfsz_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit r = saved_;
        r.rlim_cur = limit;
        active_ = setrlimit(RLIMIT_FSIZE, &r) == 0;
    }
    ~FileLimit() { lift(); }
    FileLimit(const FileLimit &) = delete;
    FileLimit &operator=(const FileLimit &) = delete;
    bool active() const { return active_; }
    void lift() {
        if (lifted_) return;
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldxfsz_);
        lifted_ = true;
    }

  private:
    rlimit saved_{};
    void (*oldxfsz_)(int) = SIG_DFL;
    bool active_ = false, lifted_ = false;
};

// The operator's line on the device's console, kept apart from the polls.  A poll typed
// into a half-typed line would send the operator's keys and the poll command as one line,
// and keys typed while an answer arrives would be echoed into the poll record.  The main
// loop tells OperatorLine every key it sends to the device (key) and every byte it takes
// from the device (received); when a poll is due it asks beforepoll, and after sending
// the poll command it calls pollsent; every pass it sends what release gives back.
// The rules: while keys have been sent since the last Enter (or line-kill key), a due
// poll waits, at most qtime / 2 seconds; then the line-kill key is sent and the poll
// waits until the device has been quiet for linequietms.  A poll that waited for an Enter
// waits the same quiet time, so that the answer to the operator's command is not taken
// into the record.  From the poll command until the device has been quiet for
// answerquietms the operator's keys are held, then sent in their order.  Pure: the loop
// passes the monotonic time (ms) in; nothing here reads a clock or does I/O.
#pragma once
#include <cstdint>
#include <string>

#include "common/keys.h"

inline constexpr std::int64_t linequietms = 300;
inline constexpr std::int64_t answerquietms = 1000;

class OperatorLine {
  public:
    enum class Poll {
        wait, // not in this pass
        kill, // send the line-kill key now (and ask again later)
        go,   // write the marker and send the poll command
    };

    // A key for the device: true when it is to be sent now, false when it is held.
    bool key(unsigned char c);
    // The device's line-kill key: typed by the operator it ends a line as Enter does.
    void setlinekill(unsigned char c) { linekill_ = c; }
    // A byte taken from the device.
    void received(std::int64_t now) { lastrx_ = now; }
    // The poll is due: what to do in this pass (qtime in seconds).
    Poll beforepoll(std::int64_t now, std::int32_t qtime);
    // The poll command has been sent.
    void pollsent(std::int64_t now);
    // The held keys once the answer is over (empty while it goes on or nothing is held).
    // The caller sends them with key(), which sees them as typed now.
    std::string release(std::int64_t now);
    // The held keys at once (the session ends: they go out before the ESC).
    std::string takeheld() {
        std::string keys;
        keys.swap(held_);
        return keys;
    }

    // Keys have been sent since the last Enter or line-kill key.
    bool halftyped() const { return halftyped_; }
    bool holding() const { return state_ == State::holding; }

  private:
    enum class State { idle, waiting, settling, holding };
    std::int64_t quietsince(std::int64_t from) const { return lastrx_ > from ? lastrx_ : from; }

    State state_ = State::idle;
    bool halftyped_ = false;
    unsigned char linekill_ = linekilldefault;
    std::int64_t since_ = 0; // start of the wait, the line-kill or the poll command
    std::int64_t lastrx_ = 0;
    std::string held_;
};

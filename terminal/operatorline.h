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
// answerquietms the operator's keys are held, then sent in their order.
// A line killed for a poll is typed again, once, when the answer is over (before the keys
// held meanwhile), so the operator goes on where they were.  A line typed again that the
// operator leaves as it is is abandoned: the next poll kills it at once and it is not
// typed again.  A line longer than retypecap keys is not typed again.  Pure: the loop
// passes the monotonic time (ms) in; nothing here reads a clock or does I/O.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/keys.h"

inline constexpr std::int64_t linequietms = 300;
inline constexpr std::int64_t answerquietms = 1000;
inline constexpr std::size_t retypecap = 1024;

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
    // Once the answer is over: the killed line to type again and the keys held, in that
    // order (empty while it goes on, or when there is nothing).  They count as sent: the
    // caller sends them with SerialOut, not with key().
    std::string release(std::int64_t now);
    // The line just killed (Poll::kill) will be typed again after the poll's answer.
    bool retyping() const { return !retype_.empty(); }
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
    void sent(unsigned char c);
    Poll kill(std::int64_t now, bool again);

    State state_ = State::idle;
    bool halftyped_ = false;
    unsigned char linekill_ = linekilldefault;
    std::int64_t since_ = 0; // start of the wait, the line-kill or the poll command
    std::int64_t lastrx_ = 0;
    std::string held_;
    std::string line_;     // the keys of the half-typed line
    bool linefits_ = true; // line_ holds all of them (at most retypecap)
    std::string retype_;   // the killed line, typed again after the answer
    bool retyped_ = false; // the line is a retype the operator has not touched
};

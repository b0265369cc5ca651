#include "terminal/operatorline.h"

void OperatorLine::sent(unsigned char c) {
    retyped_ = false;
    if (c == '\r' || c == '\n' || c == linekill_) {
        halftyped_ = false;
        line_.clear();
        linefits_ = true;
        return;
    }
    halftyped_ = true;
    if (line_.size() < retypecap) {
        line_ += char(c);
    } else {
        linefits_ = false;
    }
}

bool OperatorLine::key(unsigned char c) {
    if (state_ == State::holding) {
        held_ += char(c);
        return false;
    }
    sent(c);
    return true;
}

OperatorLine::Poll OperatorLine::kill(std::int64_t now, bool again) {
    retype_ = again && linefits_ ? line_ : std::string();
    line_.clear();
    linefits_ = true;
    halftyped_ = false;
    retyped_ = false;
    state_ = State::settling;
    since_ = now;
    return Poll::kill;
}

OperatorLine::Poll OperatorLine::beforepoll(std::int64_t now, std::int32_t qtime) {
    if (halftyped_) {
        // A line typed again and left as it was: no poll waits for it twice.
        if (retyped_) return kill(now, false);
        if (state_ != State::waiting) {
            state_ = State::waiting;
            since_ = now;
        }
        if ((now - since_) * 2 < std::int64_t(qtime) * 1000) return Poll::wait;
        // The operator has not finished the line in time: the device forgets it, and it
        // is typed again after the poll.
        return kill(now, true);
    }
    if (state_ == State::waiting) {
        // Enter came while the poll waited: the command's answer goes first.
        state_ = State::settling;
        since_ = now;
    }
    if (state_ == State::settling && now - quietsince(since_) < linequietms) return Poll::wait;
    state_ = State::idle;
    return Poll::go;
}

void OperatorLine::pollsent(std::int64_t now) {
    state_ = State::holding;
    since_ = now;
}

std::string OperatorLine::release(std::int64_t now) {
    if (state_ != State::holding || now - quietsince(since_) < answerquietms) return "";
    state_ = State::idle;
    std::string keys;
    keys.swap(retype_);
    for (char c : keys)
        sent(static_cast<unsigned char>(c));
    retyped_ = !keys.empty();
    for (char c : held_)
        sent(static_cast<unsigned char>(c));
    keys += held_;
    held_.clear();
    return keys;
}

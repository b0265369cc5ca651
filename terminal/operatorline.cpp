#include "terminal/operatorline.h"

bool OperatorLine::key(unsigned char c) {
    if (state_ == State::holding) {
        held_ += char(c);
        return false;
    }
    halftyped_ = !(c == '\r' || c == '\n' || c == linekill_);
    return true;
}

OperatorLine::Poll OperatorLine::beforepoll(std::int64_t now, std::int32_t qtime) {
    if (halftyped_) {
        if (state_ != State::waiting) {
            state_ = State::waiting;
            since_ = now;
        }
        if ((now - since_) * 2 < std::int64_t(qtime) * 1000) return Poll::wait;
        // The operator has not finished the line in time: the device forgets it.
        halftyped_ = false;
        state_ = State::settling;
        since_ = now;
        return Poll::kill;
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
    keys.swap(held_);
    return keys;
}

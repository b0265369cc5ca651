// The operator's line and the polls, step by step on a made-up monotonic clock: each row
// of a timeline is one thing the loop does at a time (ms) and what OperatorLine answers.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "terminal/operatorline.h"

namespace {

using Poll = OperatorLine::Poll;

struct Step {
    std::int64_t t;
    enum { key, rx, poll, sent, release } what;
    std::string arg;        // key: the key; release: the keys expected back
    bool keysent = true;    // key: sent now (true) or held
    Poll answer = Poll::go; // poll: the answer expected
};

// The rows: keys typed, a byte received, a poll due, the poll command sent, the release.
Step keys(std::int64_t t, std::string k, bool sent = true) {
    return {t, Step::key, std::move(k), sent};
}
Step rx(std::int64_t t) {
    return {t, Step::rx, "", true};
}
Step poll(std::int64_t t, Poll answer = Poll::go) {
    return {t, Step::poll, "", true, answer};
}
Step sent(std::int64_t t) {
    return {t, Step::sent, "", true};
}
Step release(std::int64_t t, std::string k) {
    return {t, Step::release, std::move(k), true};
}

void play(const std::vector<Step> &steps, std::int32_t qtime = 10,
          unsigned char linekill = linekilldefault) {
    OperatorLine line;
    line.setlinekill(linekill);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step &s = steps[i];
        SCOPED_TRACE("step " + std::to_string(i) + " at " + std::to_string(s.t) + " ms");
        switch (s.what) {
        case Step::key:
            for (char c : s.arg)
                EXPECT_EQ(line.key(static_cast<unsigned char>(c)), s.keysent);
            break;
        case Step::rx:
            line.received(s.t);
            break;
        case Step::poll:
            EXPECT_EQ(line.beforepoll(s.t, qtime), s.answer);
            break;
        case Step::sent:
            line.pollsent(s.t);
            break;
        case Step::release:
            EXPECT_EQ(line.release(s.t), s.arg);
            break;
        }
    }
}

TEST(OperatorLine, NothingTypedPollsAtOnce) {
    play({poll(0), sent(0), rx(5000), poll(6000)});
}

TEST(OperatorLine, HalfTypedLineIsKilledAfterHalfTheInterval) {
    // qtime 10 s: the poll waits 5 s for the operator, then kills the line and waits for
    // the device's answer to the kill to be over (0.3 s quiet).
    play({keys(0, "sh ver"), poll(1000, Poll::wait), poll(5999, Poll::wait), poll(6000, Poll::kill),
          rx(6010), poll(6200, Poll::wait), rx(6300), poll(6599, Poll::wait),
          poll(6600, Poll::go)});
}

TEST(OperatorLine, LineEndedInTimeLetsTheCommandsAnswerGoFirst) {
    struct {
        const char *name;
        std::string end;
        unsigned char linekill;
    } rows[] = {
        {"Enter", "\r", linekilldefault},
        {"LF", "\n", linekilldefault},
        {"Ctrl-U", "\x15", linekilldefault},
        {"another line-kill key", "\x18", 0x18},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        play({keys(0, "sh ver"), poll(1000, Poll::wait), keys(2000, r.end), poll(2000, Poll::wait),
              rx(2100), poll(2399, Poll::wait), poll(2400, Poll::go)},
             10, r.linekill);
    }
}

TEST(OperatorLine, KeysDuringTheAnswerAreHeldUntilItIsOver) {
    play({poll(0), sent(0), keys(100, "ab", false), rx(200), release(900, ""),
          keys(1150, "\x1b[A", false), release(1199, ""), release(1200, "ab\x1b[A"),
          // Sent now, the held keys make the line half typed again.
          poll(1300, Poll::wait)});
}

TEST(OperatorLine, ADeviceThatNeverAnswersReleasesTheKeysAfterTheQuietTime) {
    play({poll(0), sent(0), keys(10, "x", false), release(999, ""), release(1000, "x"),
          keys(1000, "y")});
}

TEST(OperatorLine, ZeroIntervalKillsAtOnce) {
    play({keys(0, "s"), poll(0, Poll::kill), poll(300, Poll::go)}, 0);
}

// A line killed for a poll is typed again once the answer is over, before the keys held
// meanwhile; the operator goes on with it, and Enter ends it as any line.
TEST(OperatorLine, KilledLineIsTypedAgainAfterTheAnswer) {
    play({keys(0, "sh ve"), poll(1000, Poll::wait), poll(6000, Poll::kill), poll(6300, Poll::go),
          sent(6300), keys(6400, "r", false), rx(6500), release(7499, ""), release(7500, "sh ver"),
          // The operator goes on: the line is theirs again, and Enter ends it.
          keys(8000, "\r"), poll(9000), sent(9000), release(10000, "")});
}

// A line typed again that the operator leaves as it is: the next poll kills it at once
// and does not type it again.  A line the operator touched after the retype is waited for.
TEST(OperatorLine, RetypedLineLeftAloneIsAbandoned) {
    OperatorLine line;
    line.key('x');
    ASSERT_EQ(line.beforepoll(0, 10), Poll::wait);
    ASSERT_EQ(line.beforepoll(5000, 10), Poll::kill);
    EXPECT_TRUE(line.retyping());
    ASSERT_EQ(line.beforepoll(5300, 10), Poll::go);
    line.pollsent(5300);
    EXPECT_EQ(line.release(6300), "x");
    EXPECT_TRUE(line.halftyped());
    // Left alone: killed without a wait, and not typed again.
    EXPECT_EQ(line.beforepoll(20000, 10), Poll::kill);
    EXPECT_FALSE(line.retyping());
    ASSERT_EQ(line.beforepoll(20300, 10), Poll::go);
    line.pollsent(20300);
    EXPECT_EQ(line.release(21300), "");
    EXPECT_FALSE(line.halftyped());

    // Touched after the retype: the usual wait, and typed again once more.
    OperatorLine touched;
    touched.key('y');
    touched.beforepoll(0, 10);
    ASSERT_EQ(touched.beforepoll(5000, 10), Poll::kill);
    touched.beforepoll(5300, 10);
    touched.pollsent(5300);
    ASSERT_EQ(touched.release(6300), "y");
    EXPECT_TRUE(touched.key('z'));
    EXPECT_EQ(touched.beforepoll(20000, 10), Poll::wait);
    EXPECT_EQ(touched.beforepoll(25000, 10), Poll::kill);
    EXPECT_TRUE(touched.retyping());
}

// Only a line that fits is typed again; Enter or the line-kill key forgets the line.
TEST(OperatorLine, WhatIsTypedAgain) {
    struct {
        const char *name;
        std::string keys;
        std::string again;
    } rows[] = {
        {"a line with Backspace", "sh vx\bver", "sh vx\bver"},
        {"after Enter", "sh ver\rsh", "sh"},
        {"after the line-kill key", "junk\x15sh d", "sh d"},
        {"a key sequence", "\x1b[A", "\x1b[A"},
        {"a line too long", std::string(retypecap + 1, 'a'), ""},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        OperatorLine line;
        for (char c : r.keys)
            line.key(static_cast<unsigned char>(c));
        line.beforepoll(0, 0);
        EXPECT_EQ(line.retyping(), !r.again.empty());
        line.beforepoll(300, 0);
        line.pollsent(300);
        EXPECT_EQ(line.release(1300), r.again);
    }
}

} // namespace

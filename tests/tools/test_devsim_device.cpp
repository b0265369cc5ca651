// The simulated console's dialogue, in process with a fake clock: echo, the layout of the
// statistics answer as the terminal will log it, counter growth, and the test flags.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tools/devsim_device.h"
#include "tools/devsim_options.h"

namespace {

// The answer as the terminal logs it: CRs dropped, each ESC and the rest of its
// screen-control sequence up to a final letter J, H, K, D or C taken out.
std::vector<std::string> loggedlines(const std::string &s) {
    // Starting with one empty line keeps back() valid from the first byte. Text after the last LF
    // becomes the last element, so an answer that ends in the prompt has the prompt there, and one
    // that ends in LF has an empty string.
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == 27) {
            // The loop stops on the final letter and the for loop then steps past it. The letter m
            // is not in the set, so "\x1b[0m\x1b[K" goes as one run up to the K. Without a final
            // letter the rest of the text is dropped.
            while (++i < s.size() && std::string("JHKDC").find(s[i]) == std::string::npos) {
            }
            continue;
        }
        if (c == '\r') continue;
        if (c == '\n')
            lines.emplace_back();
        else
            lines.back().push_back(c);
    }
    return lines;
}

// The number behind the first ':' of a line, as the report reads it; -1 without ':'.
long long counter(const std::string &line) {
    std::size_t colon = line.find(':');
    if (colon == std::string::npos) return -1;
    // strtoll skips the blanks that right-align the value. A colon with no number behind it gives
    // 0, not -1, so -1 means only that the colon is absent.
    return std::strtoll(line.c_str() + colon + 1, nullptr, 10);
}

// Time stands still here unless a test moves it, so growth between two polls is exactly what the
// test asks for.
struct Clock {
    std::time_t now = 1000000000;
};

class Device : public ::testing::Test {
  protected:
    // Set opt before calling this, as the constructor reads the start counters and the clock at
    // once. The lambda reads clock.now through this at each call, so a test can move the time
    // later, but the device must not outlive the fixture.
    DevSimDevice make() {
        return DevSimDevice(opt, [this] { return clock.now; });
    }
    DevSimOptions opt;
    Clock clock;
};

TEST_F(Device, EchoLineEndsAndPrompt) {
    DevSimDevice dev = make();
    EXPECT_EQ(dev.feed("\r"), "\r\n[Save] bcc> ");
    EXPECT_EQ(dev.feed("\r\n"), "\r\n[Save] bcc> "); // the LF of CR LF is swallowed
    // This also shows that swallowing the LF above cleared the device's memory of the CR;
    // otherwise this LF would vanish too.
    EXPECT_EQ(dev.feed("\n"), "\r\n[Save] bcc> ");   // a lone LF ends a line too
    EXPECT_EQ(dev.feed("ab\bc\r"),
              "ab\b \bc\r\n% Unknown command: ac\r\n[Save] bcc> "); // backspace edits
    EXPECT_EQ(dev.feed("exit\r\n"), "exit\r\n\r\nSession closed. Goodbye.\r\n\r\n[Save] bcc> ");
    EXPECT_EQ(dev.feed("e"), "e"); // echo byte by byte, the line waits for its end
    EXPECT_EQ(dev.feed("xit"), "xit");
    // Neither the unknown command nor the logoff counts as a poll, and the unfinished "exit" has
    // not run at all.
    EXPECT_EQ(dev.polls(), 0);
}

TEST_F(Device, LineKillClearsTheLineAndShowsThePrompt) {
    DevSimDevice dev = make();
    EXPECT_EQ(dev.feed("sh de"), "sh de");
    // The typed text is dropped without being run, so there is no "Unknown command" message for
    // "sh de".
    EXPECT_EQ(dev.feed("\x15"), "\r\n[Save] bcc> ");
    // What follows is a line of its own: the poll command alone, a poll.
    std::string answer = dev.feed("sh dev wan/WAN01\r");
    // rfind with position 0 tests for a prefix. Had "sh de" stayed in the buffer, the line would
    // read "sh desh dev wan/WAN01" and be unknown.
    EXPECT_EQ(answer.rfind("sh dev wan/WAN01\r\nDevice wan/WAN01 statistics\r\n", 0), 0u);
    EXPECT_EQ(dev.polls(), 1);
    EXPECT_EQ(dev.feed("\x15\x15"), "\r\n[Save] bcc> \r\n[Save] bcc> "); // also on an empty line
}

TEST_F(Device, KeySequencesAreTakenWholeAndIgnored) {
    struct Case {
        const char *name, *keys;
    };
    const Case cases[] = {
        {"Up", "\x1b[A"},
        {"Down", "\x1b[B"},
        {"F1", "\x1bOP"},
        {"Home", "\x1b[H"},
        {"Home (vt)", "\x1b[1~"},
        {"F5", "\x1b[15~"},
        {"Ctrl-Right", "\x1b[1;5C"},
        {"Alt-x", "\x1bx"},
    };
    for (const Case &c : cases) {
        // A new device for each case keeps a sequence left open by one key from eating the input
        // of the next.
        DevSimDevice dev = make();
        // Before, inside and after a command: the line is "exit" either way.
        std::string out = dev.feed(std::string("ex") + c.keys + "it" + c.keys + "\r");
        EXPECT_EQ(out, "exit\r\n\r\nSession closed. Goodbye.\r\n\r\n[Save] bcc> ") << c.name;
        // A sequence split across two reads is still one sequence.
        std::string keys = c.keys;
        // Two bytes leave most of these sequences open, so the device must keep its state between
        // calls to feed. Alt-x is already complete here and its remainder below is empty.
        EXPECT_EQ(dev.feed(keys.substr(0, 2)), "") << c.name;
        // The bare prompt proves that the buffer was empty at the CR; a leaked byte would be
        // echoed and give an unknown command.
        EXPECT_EQ(dev.feed(keys.substr(2) + "\r"), "\r\n[Save] bcc> ") << c.name;
    }
    // A stray ESC in a long run of parameter bytes ends after a bounded length.
    DevSimDevice dev = make();
    // The rejected command must begin with 1, so the sequence has to let go before the 40 digits
    // run out and leave the rest to the line as plain text.
    std::string out = dev.feed("\x1b[" + std::string(40, '1') + "exit\r");
    EXPECT_NE(out.find("Unknown command: 1"), std::string::npos) << out;
}

TEST_F(Device, StatisticsAnswerLayout) {
    opt.rxstart = 123456;
    opt.txstart = 654321;
    DevSimDevice dev = make();
    // The time line stands in for the marker that comes before the echo in the log. It is index 0
    // and the echo index 1, so the answer starts at index 2, with the receive counter at 4 and the
    // transmit counter at 10.
    std::string out = "[Save] bcc> time=1000000000\n" + dev.feed("sh dev wan/WAN01\r\n");
    std::vector<std::string> lines = loggedlines(out);
    ASSERT_GE(lines.size(), 12u);
    EXPECT_EQ(lines[1], "sh dev wan/WAN01");
    // The clock has not moved since make(), so the poll adds nothing and the start values show
    // unchanged.
    EXPECT_EQ(counter(lines[4]), 123456);
    EXPECT_EQ(counter(lines[10]), 654321);
    EXPECT_EQ(lines.back(), "[Save] bcc> ");
    for (std::size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].find("time="), std::string::npos) << lines[i];
    EXPECT_EQ(dev.polls(), 1);
    // The port name is taken from the command; "sh dev" alone means wan/WAN01.
    EXPECT_NE(dev.feed("sh dev lan/LAN02\r").find("Device lan/LAN02 statistics"),
              std::string::npos);
    EXPECT_NE(dev.feed("  sh dev\r").find("Device wan/WAN01 statistics"), std::string::npos);
    // The poll command must be followed by a blank or the end of the line; a longer word that
    // merely starts with it is unknown.
    EXPECT_EQ(dev.feed("sh devx\r").find("statistics"), std::string::npos);
}

TEST_F(Device, CountersGrowWithElapsedTimeAndLevel) {
    // Without the day curve the factor is 1, so the result does not depend on the hour or the
    // local time zone.
    opt.flat = true;
    opt.rxlevel = 1.0;
    opt.txlevel = 0.5;
    opt.rxstart = 0;
    opt.txstart = 0;
    DevSimDevice dev = make();
    clock.now += 100;
    dev.feed("sh dev wan/WAN01\r");
    // 100 s of a full 64000 bit/s line is 800000 bytes, give or take the variation.
    EXPECT_GE(dev.rx(), 720000u);
    EXPECT_LE(dev.rx(), 880000u);
    // The variation factor runs from 0.9 to 1.1. At level 0.5 the base is 400000 bytes, which
    // gives 360000 to 440000.
    EXPECT_GE(dev.tx(), 360000u);
    EXPECT_LE(dev.tx(), 440000u);
    std::uint64_t rx = dev.rx();
    dev.feed("sh dev wan/WAN01\r"); // no time passed: no growth
    // The device may still carry a fraction of a byte from the last poll, but with no seconds
    // added it stays below one and adds nothing.
    EXPECT_EQ(dev.rx(), rx);
}

TEST_F(Device, DayCurveIsQuietAtNightAndBusyInTheAfternoon) {
    // Before 6:00 and after 22:00 the sine is negative and is cut to zero, which leaves the floor
    // of 0.15. At 14:00 the sine is 1 and the curve reaches 0.15 + 0.85 = 1.0.
    EXPECT_LT(DevSimDevice::daycurve(3), 0.3);
    EXPECT_GT(DevSimDevice::daycurve(14), 0.95);
    EXPECT_LT(DevSimDevice::daycurve(9), DevSimDevice::daycurve(13));
    for (double h = 0; h < 24; h += 0.5) {
        EXPECT_GT(DevSimDevice::daycurve(h), 0.0);
        EXPECT_LE(DevSimDevice::daycurve(h), 1.0);
    }
}

TEST_F(Device, FixedStepRestartAndWrap) {
    struct Case {
        const char *name;
        int restart, wrap;
        bool wide;
        std::vector<long long> rx; // receive counter shown at polls 1, 2, 3
    };
    // Restart and wrap set the counter at their poll instead of adding the step. After the wrap
    // poll the device holds 4294967295, and the next step makes 4294967305; cut to 32 bits that
    // shows as 9, while wide shows it in full.
    const Case cases[] = {
        {"step", 0, 0, false, {1010, 1020, 1030}},
        {"restart at 2", 2, 0, false, {1010, 0, 10}},
        {"wrap at 2", 0, 2, false, {1010, 4294967295LL, 9}},
        {"wrap at 2, wide", 0, 2, true, {1010, 4294967295LL, 4294967305LL}},
    };
    for (const Case &c : cases) {
        // The fixture's opt is shared by all rounds, so it goes back to the defaults before each
        // case.
        opt = DevSimOptions{};
        opt.rxstart = 1000;
        opt.txstart = 2000;
        opt.fixedstep = true;
        opt.rxstep = 10;
        opt.txstep = 20;
        opt.restartat = c.restart;
        opt.wrapat = c.wrap;
        opt.wide = c.wide;
        DevSimDevice dev = make();
        for (int poll = 0; poll < 3; ++poll) {
            std::vector<std::string> lines = loggedlines(dev.feed("sh dev wan/WAN01\r"));
            // No marker line is put in front here, so the receive counter is at index 3 instead of
            // 4.
            EXPECT_EQ(counter(lines[3]), c.rx[poll]) << c.name << ", poll " << poll + 1;
        }
    }
}

TEST_F(Device, ScreenSequencesLeaveTheLineCount) {
    opt.screen = true;
    opt.rxstart = 77;
    opt.txstart = 88;
    DevSimDevice dev = make();
    std::string out = dev.feed("sh dev wan/WAN01\r\n");
    // The message prints seq + 1 to leave out the ESC, which would otherwise act on the screen of
    // whoever runs the test.
    for (const char *seq : {"\x1b[2J", "\x1b[H", "\x1b[3;1H", "\x1b[0m\x1b[K"})
        EXPECT_NE(out.find(seq), std::string::npos) << seq + 1;
    // The sequences hold no line ends, so once they are taken out the counters sit at the same
    // indexes as in a plain answer.
    std::vector<std::string> lines = loggedlines("time=1\n" + out);
    EXPECT_EQ(counter(lines[4]), 77);
    EXPECT_EQ(counter(lines[10]), 88);
}

TEST_F(Device, OddShapeHasNoColonOnTheCounterLines) {
    opt.oddshape = true;
    DevSimDevice dev = make();
    std::vector<std::string> lines = loggedlines("time=1\n" + dev.feed("sh dev wan/WAN01\r"));
    // The odd shape puts a blank where the colon was. The line is still in its place and still
    // shows the number, as the last check confirms.
    EXPECT_EQ(counter(lines[4]), -1);
    EXPECT_EQ(counter(lines[10]), -1);
    EXPECT_NE(lines[4].find(std::to_string(opt.rxstart)), std::string::npos);
}

TEST_F(Device, QuietDeviceSaysNothing) {
    opt.quiet = true;
    DevSimDevice dev = make();
    // The command is handled in full and only then is the output dropped, the echo included.
    EXPECT_EQ(dev.feed("sh dev wan/WAN01\r\n"), "");
    EXPECT_EQ(dev.polls(), 1); // it still counts the polls
}

TEST_F(Device, FloodAndHangUpRequests) {
    opt.floodbytes = 200;
    opt.floodat = 2;
    opt.hangupat = 3;
    DevSimDevice dev = make();
    // An empty line is not a poll, so it must not bring the flood or the hang-up closer.
    dev.feed("\r");
    dev.feed("sh dev wan/WAN01\r");
    EXPECT_EQ(dev.floodpending(), 0);
    dev.feed("sh dev wan/WAN01\r");
    EXPECT_EQ(dev.floodpending(), 200);
    // Byte 100 falls inside the second 64-byte line, so a take may stop and resume mid-line.
    // Asking for 1000 returns only what is left. The joined text is the same whichever call runs
    // first.
    std::string flood = dev.floodtake(100) + dev.floodtake(1000);
    EXPECT_EQ(flood.size(), 200u);
    EXPECT_EQ(dev.floodpending(), 0);
    EXPECT_EQ(flood.substr(0, 15), "flood 00000001 ");
    // Each flood line has 62 bytes of text and then CR LF, so the second line starts at byte 64.
    EXPECT_EQ(flood.substr(62, 2), "\r\n");
    EXPECT_EQ(flood.substr(64, 15), "flood 00000002 ");
    EXPECT_EQ(flood.find('\x1b'), std::string::npos);
    EXPECT_FALSE(dev.hangupdue());
    dev.feed("sh dev wan/WAN01\r");
    EXPECT_TRUE(dev.hangupdue());

    opt = DevSimOptions{};
    opt.floodbytes = 50; // flood-at 0: after the first line
    DevSimDevice first = make();
    // Even an empty line counts as the first line, and no poll is needed.
    first.feed("\r");
    EXPECT_EQ(first.floodpending(), 50);
}

TEST(DevSimOptionsParse, GoodAndBadFlags) {
    auto parse = [](std::vector<std::string> args, DevSimOptions &opt, std::string &err) {
        // The program name must go in before the pointers are taken, since inserting moves the
        // strings and would leave the pointers stale.
        args.insert(args.begin(), "devsim");
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        // The null ends the array as in main's argv and is not part of the count passed on.
        argv.push_back(nullptr);
        return devsimparse(int(args.size()), argv.data(), opt, err);
    };
    DevSimOptions opt;
    std::string err;
    ASSERT_EQ(parse({"--rx",
                     "5",
                     "--tx",
                     "4294967296",
                     "--level",
                     "0.5",
                     "--step",
                     "7,9",
                     "--restart-at",
                     "3",
                     "--wrap-at",
                     "4",
                     "--wide",
                     "--screen",
                     "--odd-shape",
                     "--flood",
                     "20000",
                     "--flood-at",
                     "2",
                     "--flood-rate",
                     "960",
                     "--hangup-at",
                     "6",
                     "--transcript",
                     "/tmp/t",
                     "--quiet",
                     "--exit-on-hangup",
                     "--link",
                     "/tmp/l",
                     "--flat",
                     "--with-parent",
                     "--slow-answer=3000",
                     "--return-after",
                     "1500"},
                    opt, err),
              DevSimParse::run)
        << err;
    EXPECT_EQ(opt.rxstart, 5u);
    // This value is one more than 32 bits can hold, so the start counter must be parsed and kept
    // wider than that.
    EXPECT_EQ(opt.txstart, 4294967296u);
    EXPECT_DOUBLE_EQ(opt.rxlevel, 0.5);
    // A single number for --level does not apply to both directions: transmit is 0.3 here, not
    // 0.5.
    EXPECT_DOUBLE_EQ(opt.txlevel, 0.3);
    EXPECT_TRUE(opt.fixedstep);
    EXPECT_EQ(opt.rxstep, 7u);
    EXPECT_EQ(opt.txstep, 9u);
    EXPECT_EQ(opt.restartat, 3);
    EXPECT_EQ(opt.wrapat, 4);
    EXPECT_EQ(opt.floodbytes, 20000);
    EXPECT_EQ(opt.floodat, 2);
    EXPECT_EQ(opt.floodrate, 960);
    EXPECT_EQ(opt.hangupat, 6);
    EXPECT_EQ(opt.transcript, "/tmp/t");
    EXPECT_EQ(opt.link, "/tmp/l");
    // This flag was given as --slow-answer=3000, so the value may follow an equals sign as well as
    // stand in the next argument.
    EXPECT_EQ(opt.slowanswerms, 3000);
    EXPECT_EQ(opt.returnafterms, 1500);
    EXPECT_TRUE(opt.wide && opt.screen && opt.oddshape && opt.quiet && opt.exitonhangup &&
                opt.flat && opt.withparent);

    DevSimOptions two;
    ASSERT_EQ(parse({"--level", "0.2,0.7"}, two, err), DevSimParse::run);
    EXPECT_DOUBLE_EQ(two.txlevel, 0.7);
    // With the flags absent, -1 marks group and mode as not given; 0 could not do so, being a real
    // group number.
    EXPECT_EQ(two.ptygroup, -1);
    EXPECT_EQ(two.ptymode, -1);

    // The pseudo-terminal's group by name or number, its mode in octal.
    DevSimOptions pty;
    ASSERT_EQ(parse({"--group", "root", "--mode", "0660"}, pty, err), DevSimParse::run) << err;
    EXPECT_EQ(pty.ptygroup, 0);
    EXPECT_EQ(pty.ptymode, 0660);
    // The same options object is parsed into again, so the new values must replace the earlier
    // ones. The mode is octal with or without a leading 0.
    ASSERT_EQ(parse({"--group=4321", "--mode=640"}, pty, err), DevSimParse::run) << err;
    EXPECT_EQ(pty.ptygroup, 4321);
    EXPECT_EQ(pty.ptymode, 0640);

    // Some entries differ from a good one in a single point: 0668 has a digit that is not octal,
    // 17777 is above 07777, and the zero --return-after comes with --hangup-at so that the missing
    // partner is not what gets it refused.
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},
        {"--rx"},
        {"--rx", "-1"},
        {"--rx", "12x"},
        {"--level", "1.5"},
        {"--level", "-0.1"},
        {"--level", "a"},
        {"--restart-at", "0"},
        {"--hangup-at", "x"},
        {"--step", "1,x"},
        {"--link", ""},
        {"--flood", "-5"},
        {"--slow-answer", "x"},
        {"--slow-answer", "600001"},
        {"--hangup-at", "2", "--return-after", "0"},
        {"--return-after", "500"},
        {"--group", ""},
        {"--group", "no-such-group-here"},
        {"--group", "-1"},
        {"--mode", "0668"},
        {"--mode", "66x"},
        {"--mode", "17777"},
        {"--mode", ""},
        {"stray"},
        {"-x"},
    };
    for (const auto &args : bad) {
        // Fresh options for each entry keep a flag accepted in one round from changing the verdict
        // in the next.
        DevSimOptions o;
        EXPECT_EQ(parse(args, o, err), DevSimParse::error) << args[0];
        EXPECT_FALSE(err.empty());
    }
    // The reasons name the flag as it was given.
    const std::vector<std::pair<std::vector<std::string>, std::string>> reasons = {
        {{"--bogus"}, "unknown flag --bogus"},
        {{"--rx"}, "missing value for --rx"},
        {{"--rx=12x"}, "bad value for --rx: 12x"},
        {{"--level", "1.5"}, "bad value for --level: 1.5"},
        {{"--flat", "stray"}, "unexpected argument stray"},
        {{"--return-after", "500"}, "--return-after needs --hangup-at"},
    };
    for (const auto &[args, reason] : reasons) {
        DevSimOptions o;
        parse(args, o, err);
        EXPECT_EQ(err, reason);
    }
    DevSimOptions h;
    // Help has a result of its own, apart from run and error, even after a valid flag.
    EXPECT_EQ(parse({"--rx", "1", "--help"}, h, err), DevSimParse::help);
}

} // namespace

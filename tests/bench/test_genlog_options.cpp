// genlog's command line parsed in one process, again and again: every option reaches its
// field, bad values and unknown options are refused with a line naming them, and a parse
// after a refused one starts afresh.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/genlog_options.h"

namespace {

// Holds what one parse produced: the verdict, the options it filled in and the text it wrote to
// its error stream, so that a test can check all three together and print the text when the
// verdict is wrong.
struct Parsed {
    GenlogParse result;
    GenlogOptions o;
    std::string err;
};

// Takes the words by value because argv needs writable pointers into them. The program name goes
// in before any pointer is taken, since a later insert could move the strings.
Parsed parse(std::vector<std::string> args) {
    args.insert(args.begin(), "genlog");
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    // As in main, a null pointer ends argv and is not counted in the argument count.
    argv.push_back(nullptr);
    Parsed p{};
    char *mem = nullptr;
    std::size_t len = 0;
    // The stream's buffer and length are dependable only after a flush or close, so the text is
    // copied after fclose. The buffer then belongs to the caller, who must free it.
    std::FILE *err = open_memstream(&mem, &len);
    p.result = parsegenlog(int(args.size()), argv.data(), p.o, err);
    std::fclose(err);
    p.err.assign(mem, len);
    std::free(mem);
    return p;
}

TEST(GenlogOptions, EveryOptionReachesItsField) {
    // The values for days, interval and sum differ from the defaults checked below (3 against 1,
    // 60 against 121), so a field left untouched shows up.
    Parsed p = parse({"--days", "3", "--records", "40", "--start", "915148800", "--interval", "60",
                      "--seed", "7", "--wrap", "--restarts", "2", "--sum", "--devname", "eth/E1",
                      "-o", "out.log"});
    ASSERT_EQ(p.result, GenlogParse::run) << p.err;
    EXPECT_EQ(p.o.days, 3);
    EXPECT_EQ(p.o.records, 40);
    EXPECT_EQ(p.o.start, 915148800);
    EXPECT_EQ(p.o.interval, 60);
    EXPECT_EQ(p.o.seed, 7u);
    EXPECT_TRUE(p.o.wrap);
    EXPECT_EQ(p.o.restarts, 2);
    EXPECT_TRUE(p.o.sum);
    EXPECT_EQ(p.o.devname, "eth/E1");
    EXPECT_EQ(p.o.out, "out.log");
    // "--days=3" is the same as "--days 3".
    Parsed eq = parse({"--days=5"});
    ASSERT_EQ(eq.result, GenlogParse::run);
    EXPECT_EQ(eq.o.days, 5);
    // No options: the defaults.
    Parsed none = parse({});
    ASSERT_EQ(none.result, GenlogParse::run);
    EXPECT_EQ(none.o.days, 1);
    EXPECT_EQ(none.o.interval, 121);
    EXPECT_FALSE(none.o.sum);
}

TEST(GenlogOptions, BadCommandLinesAreRefusedByName) {
    // The text in says must appear in the error output: the quoted word for an unknown argument,
    // the option's name for a bad value.
    struct Case {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"--bogus"}, "'--bogus'"},
        {{"-x"}, "'-x'"},
        {{"stray"}, "'stray'"},
        {{"--days"}, "--days needs a value"},
        {{"-o"}, "-o needs a value"},
        {{"--days", "0"}, "--days"},
        {{"--days", "2x"}, "--days"},
        {{"--interval", "0"}, "--interval"},
        {{"--interval", "99999999999999999999"}, "--interval"},
        {{"--records", "-1"}, "--records"},
        {{"--restarts", "-3"}, "--restarts"},
        {{"--start", "-5"}, "--start"},
        {{"--seed", ""}, "--seed"},
    };
    for (const Case &c : cases) {
        Parsed p = parse(c.args);
        EXPECT_EQ(p.result, GenlogParse::bad) << c.args[0];
        EXPECT_NE(p.err.find(c.says), std::string::npos) << p.err;
        EXPECT_NE(p.err.find("usage: genlog"), std::string::npos) << p.err;
        // The next parse starts from the first argument again.
        Parsed after = parse({"--days", "2"});
        ASSERT_EQ(after.result, GenlogParse::run) << after.err;
        EXPECT_EQ(after.o.days, 2);
    }
}

TEST(GenlogOptions, HelpIsNoError) {
    // Help has a verdict of its own, so a caller can tell it from both a run and a refusal.
    EXPECT_EQ(parse({"--help"}).result, GenlogParse::help);
    EXPECT_EQ(parse({"-h"}).result, GenlogParse::help);
}

} // namespace

// The driver's contract, run against each back end: the 8250 back end on a simulated PC,
// the Linux tty back end on a real pseudo-terminal and the in-memory test back end.  Each rig
// delivers bytes as its device would and returns once the receiver has put them into the ring.
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "serial/simpc.h"
#include "terminal/serial/linuxtty.h"
#include "terminal/serial/memserial.h"
#include "terminal/serial/pc8250.h"
#include "terminal/serial/ring.h"
#include "terminal/serial/serial.h"
#include "testutil/tempdir.h"
#include "testutil/wait.h"

namespace {

// The typed tests run once per rig and reach the back end only through the free functions of the
// serial interface. A rig's open() installs its back end with serialbackend first, because
// SetSerial and initserial go to whichever one is installed. deliver() then feeds the receiving
// side, and the tests take the bytes out with getccb and look at the ring through ringcount,
// startbuf and endbuf. The ring and SError are global, so each test depends on the fixture to
// start it from a clean state and to uninstall the back end afterwards.
struct Pc8250Rig {
    SimPc pc;
    bool open() {
        serialbackend(&pc8250serial(pc));
        if (SetSerial(1, 9600, 0, 8, 1) != 0) return false;
        initserial();
        return true;
    }
    void deliver(const std::string &bytes) {
        for (char c : bytes)
            pc.receive(static_cast<std::uint8_t>(c));
    }
    void close() { closeserial(); }
};

struct MemRig {
    MemSerial mem;
    bool open() {
        serialbackend(&mem);
        if (SetSerial(1, 9600, 0, 8, 1) != 0) return false;
        initserial();
        return true;
    }
    void deliver(const std::string &bytes) { mem.receive(bytes); }
    void close() { closeserial(); }
};

struct LinuxRig {
    int master = -1, slave = -1;
    TempDir dir;
    LinuxSerial port;
    bool open() {
        char name[128];
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return false;
        port.setconfigfile(dir.write("dravik.cfg", std::string("com1=") + name + "\n"));
        serialbackend(&port);
        if (SetSerial(1, 9600, 0, 8, 1) != 0) return false;
        initserial();
        return true;
    }
    void deliver(const std::string &bytes) {
        // The target is fixed before the first write: the reader runs concurrently, and a count
        // taken later could already include some of these bytes, so the wait would never be met.
        std::uint64_t want = ringreceived() + bytes.size();
        std::size_t done = 0;
        // A pty may accept only part of a long string, such as the 16000 bytes of the wrap test,
        // so each pass resumes at done.
        while (done < bytes.size()) {
            ssize_t w = write(master, bytes.data() + done, bytes.size() - done);
            ASSERT_GT(w, 0);
            done += std::size_t(w);
        }
        ASSERT_TRUE(waitfor([&] { return ringreceived() >= want; }));
    }
    void close() {
        // The port closes before the master does; the other way round, the reader would see a
        // hang-up.
        closeserial();
        if (slave >= 0) ::close(slave);
        if (master >= 0) ::close(master);
    }
};

template <class Rig> class SerialContract : public ::testing::Test {
  protected:
    void SetUp() override {
        // SError outlives a test, so an overflow in one would otherwise fail the next.
        SError.store(0);
        rig = std::make_unique<Rig>();
        ASSERT_TRUE(rig->open());
    }
    void TearDown() override {
        if (rig) rig->close();
        // The rig is destroyed only after this, so the installed pointer never outlives its back
        // end.
        serialbackend(nullptr);
    }
    std::unique_ptr<Rig> rig;
};

using Backends = ::testing::Types<Pc8250Rig, LinuxRig, MemRig>;
class BackendNames {
  public:
    template <class T> static std::string GetName(int) {
        if (std::is_same_v<T, Pc8250Rig>) return "pc8250";
        if (std::is_same_v<T, LinuxRig>) return "linuxtty";
        return "memserial";
    }
};
TYPED_TEST_SUITE(SerialContract, Backends, BackendNames);

TYPED_TEST(SerialContract, EmptyRingGivesMinusOneAndChangesNothing) {
    std::uint16_t start = startbuf.load();
    EXPECT_EQ(getccb(), -1);
    EXPECT_EQ(getccb(), -1);
    EXPECT_EQ(startbuf.load(), start);
    EXPECT_EQ(SError.load(), 0);
}

TYPED_TEST(SerialContract, BytesComeOutAsSignedValuesAndFFIsConsumed) {
    struct Case {
        unsigned char byte;
        int value;
    };
    // Bytes from 0x80 up come out less 256: 0x9B is 155, giving -101. 0xFF gives -1, the same as
    // an empty ring, so only ringcount tells the two apart.
    const Case cases[] = {{0x41, 65},  {0x9B, -101}, {0xFF, -1}, {0x00, 0},
                          {0x7F, 127}, {0x80, -128}, {0xFE, -2}, {0x0D, 13}};
    std::string bytes;
    for (const Case &c : cases)
        bytes.push_back(static_cast<char>(c.byte));
    this->rig->deliver(bytes);
    ASSERT_EQ(ringcount(), bytes.size());
    for (const Case &c : cases)
        EXPECT_EQ(getccb(), c.value) << "byte " << int(c.byte);
    EXPECT_EQ(ringcount(), 0u); // the 0xFF was taken too
    EXPECT_EQ(getccb(), -1);
}

TYPED_TEST(SerialContract, OrderOfArrivalAcrossTheWrap) {
    auto pattern = [](int from, int n) {
        std::string s;
        for (int i = from; i < from + n; ++i)
            s.push_back(static_cast<char>('a' + i % 26));
        return s;
    };
    // Move both indices near the end of the ring, then send across index 16383 -> 0.
    this->rig->deliver(pattern(0, 16000));
    for (int i = 0; i < 16000; ++i)
        ASSERT_EQ(getccb(), 'a' + i % 26);
    ASSERT_EQ(startbuf.load(), 16000);
    // Starting at 7 makes leftovers visible: index 0 held 'a' and now gets byte 384 of this
    // string, 'a' + 391 % 26, which is 'b'.
    std::string across = pattern(7, 1000);
    this->rig->deliver(across);
    // 17000 - 16384 leaves the end index at 616.
    EXPECT_EQ(endbuf.load(), (16000 + 1000) % 16384);
    std::string got;
    for (int v; (v = getccb()) != -1;)
        got.push_back(static_cast<char>(v));
    EXPECT_EQ(got, across);
    EXPECT_EQ(SError.load(), 0);
}

TYPED_TEST(SerialContract, RingHolds16383AndTheNextByteOverflows) {
    this->rig->deliver(std::string(16383, 'x'));
    EXPECT_EQ(ringcount(), 16383u);
    EXPECT_EQ(SError.load(), 0);
    this->rig->deliver("y");
    EXPECT_EQ(SError.load(), 1);
    EXPECT_EQ(ringcount(), 0u); // the waiting bytes are not handed out any more
    EXPECT_EQ(getccb(), -1);
    this->rig->deliver("A"); // reception goes on
    EXPECT_EQ(getccb(), 65);
    EXPECT_EQ(SError.load(), 1); // the driver never resets it
}

// A BREAK goes out on an open line, and reception goes on after it.
TYPED_TEST(SerialContract, BreakOnAnOpenLine) {
    EXPECT_EQ(SerialOut('a'), 0);
    EXPECT_EQ(SerialBreak(), 0);
    EXPECT_EQ(SerialOut('b'), 0);
    this->rig->deliver("after");
    std::string got;
    for (int v; (v = getccb()) != -1;)
        got.push_back(static_cast<char>(v));
    // Equality also shows that neither the sent bytes nor the BREAK turned up as input.
    EXPECT_EQ(got, "after");
    EXPECT_EQ(SError.load(), 0);
}

} // namespace

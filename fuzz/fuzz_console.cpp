// Fuzz target: the device's screen-control interpreter and the operator's command reader,
// fed through the terminal's console layer.  The first two input bytes give how many of
// the following bytes the device sends; the rest are the operator's keys.  The device
// bytes go into the receive ring through the in-memory serial back end and are handled as
// the main loop handles them (CR dropped, ESC to terminal(), every other byte shown and
// logged masked to 7 bits); then the keys are read as the main loop reads them ('$' starts
// an operator command, other keys go to the device).  Promised: the cursor stays on the
// 80 x 25 screen, nothing is sent or logged above 7 bits, every logged line ends in CR LF,
// and nothing reads or writes past a buffer.
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "fuzz/fuzzenv.h"
#include "terminal/commands.h"
#include "terminal/console.h"
#include "terminal/screenctl.h"
#include "terminal/serial/memserial.h"
#include "terminal/serial/ring.h"
#include "terminal/serial/serial.h"
#include "terminal/session.h"

namespace {

MemSerial *mem;

void checkscreen(const Screen &screen) {
    FUZZ_CHECK(screen.x() >= 1 && screen.x() <= Screen::cols);
    FUZZ_CHECK(screen.y() >= 1 && screen.y() <= Screen::rows);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzzenv::enterworkdir();
    static MemSerial backend;
    mem = &backend;
    serialbackend(mem);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 2) return 0;
    std::size_t devlen = (std::size_t(data[0]) | std::size_t(data[1]) << 8) % (size - 1);
    std::string device(reinterpret_cast<const char *>(data + 2), devlen);
    std::string keys(reinterpret_cast<const char *>(data + 2 + devlen), size - 2 - devlen);
    if (keys.size() > 60000) keys.resize(60000); // what a pipe takes without a reader

    Session s;
    s.seqtimeout_ms = 0; // an unfinished sequence is abandoned at once, nothing waits
    Console &con = s.con;
    SError = 0;
    mem->sent.clear();
    mem->initserial();
    s.state.statflag = 1;
    std::remove("varlout.dat");
    FUZZ_CHECK(s.log.logopen("varlout.dat"));

    mem->receive(device);
    while (ringcount() > 0) {
        int c = getccb();
        if (c == -1 || c == 13) continue;
        if (c == 27) {
            terminal(s);
        } else {
            con.putch(c & 0x7F);
            s.log.logputc(c & 0x7F);
        }
        checkscreen(con.screen);
    }

    int fds[2];
    FUZZ_CHECK(pipe(fds) == 0);
    FUZZ_CHECK(write(fds[1], keys.data(), keys.size()) == ssize_t(keys.size()));
    close(fds[1]);
    con.setkeyfd(fds[0]);
    while (con.kbhit()) {
        int key = con.getch();
        if (key < 0) break;
        if (key == '$') {
            userfunction(s);
        } else {
            SerialOut(static_cast<unsigned char>(key & 0x7F));
        }
        checkscreen(con.screen);
    }
    close(fds[0]);
    con.setkeyfd(-1);
    s.log.logclose();

    for (unsigned char c : mem->sent)
        FUZZ_CHECK(c < 128);
    std::string log = fuzzenv::readfile("varlout.dat");
    for (std::size_t i = 0; i < log.size(); ++i) {
        FUZZ_CHECK((unsigned char)log[i] < 128);
        if (log[i] == '\n') FUZZ_CHECK(i > 0 && log[i - 1] == '\r');
    }
    for (int y = 1; y <= Screen::rows; ++y)
        FUZZ_CHECK(con.screen.row(y).size() <= Screen::cols);
    return 0;
}

// The fixture of the Linux tty back end's tests: a pseudo-terminal pair whose slave port 1
// of a settings file names (port 2 names a device that is not there); the test plays the
// device on the master.  Used by test_linuxtty (in one process) and test_linuxtty_children
// (a second process holds or may not open the line).
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "terminal/serial/linuxtty.h"
#include "terminal/serial/ring.h"
#include "terminal/serial/serial.h"
#include "testutil/tempdir.h"
#include "testutil/wait.h"

// A pty pair whose slave port 1 names; the test plays the device on the master.
class LinuxTty : public ::testing::Test {
  protected:
    void SetUp() override {
        SError.store(0);
        char name[128];
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        path = name;
        usepath(path);
    }
    void TearDown() override {
        port.closeserial();
        other.closeserial();
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }
    void usepath(const std::string &p) {
        cfg = dir.write("dravik.cfg", "port=1\ncom1=" + p + "\ncom2= /nonexistent/tty \r\n");
        port.setconfigfile(cfg);
        other.setconfigfile(cfg);
    }
    std::string readmaster(std::size_t n) {
        std::string got;
        waitfor([&] {
            char buf[256];
            struct pollfd p = {master, POLLIN, 0};
            if (poll(&p, 1, 0) == 1) {
                ssize_t r = read(master, buf, sizeof buf);
                if (r > 0) got.append(buf, std::size_t(r));
            }
            return got.size() >= n;
        });
        return got;
    }
    std::string takering() {
        std::string got;
        for (int v; (v = getccb()) != -1;)
            got.push_back(static_cast<char>(v));
        return got;
    }

    TempDir dir;
    std::string cfg, path;
    int master = -1, slave = -1;
    LinuxSerial port, other;
};

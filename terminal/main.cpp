// dravik: the Morvesa VARL-IP console terminal and poller, on a Linux serial tty.
#include <cstdio>
#include <string>

#include "terminal/dravik.h"
#include "terminal/options.h"
#include "terminal/serial/linuxtty.h"
#include "terminal/session.h"

// Wrong options or an unreadable settings file end the program before a Session exists; after that
// the exit code is WinMain's.
int main(int argc, char **argv) {
    Options o;
    if (!parseoptions(argc, argv, o)) {
        std::fprintf(stderr, "dravik: %s (try dravik --help)\n", o.error.c_str());
        return optionexit;
    }
    // Help wins when both flags are set; a failed write gives 1.
    if (o.help) return std::fputs(usagetext(), stdout) < 0 ? 1 : 0;
    if (o.version) return std::fputs(versiontext(), stdout) < 0 ? 1 : 0;
    if (o.configgiven) {
        std::string why = configproblem(o.config);
        if (!why.empty()) {
            std::fprintf(stderr, "dravik: cannot read settings file %s: %s\n", o.config.c_str(),
                         why.c_str());
            return optionexit;
        }
    }
    Session s(o.config);
    s.start = StartMode{o.stat, o.quiet, o.timestamps, o.log, o.device, o.brief};
    // The port object gets its settings file and device before WinMain, which opens the port
    // through s.serial.
    linuxserialport().setconfigfile(o.config);
    linuxserialport().setdevice(o.device);
    s.serial = &linuxserial();
    return WinMain(s);
}

// dravik: the Morvesa VARL-IP console terminal and poller, on a Linux serial tty.
#include "terminal/dravik.h"
#include "terminal/serial/linuxtty.h"
#include "terminal/serial/serial.h"

int main() {
    serialbackend(&linuxserial());
    return WinMain();
}

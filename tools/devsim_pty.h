// The pseudo-terminal side of devsim: creates the pty (with the group and mode asked for,
// so that a terminal run as a service user may open it), announces the slave path (and a
// symbolic link), then serves the simulated console until SIGTERM/SIGINT/SIGHUP, a
// hang-up it was asked to make, or (only with --exit-on-hangup) the terminal closing the
// line.  By default devsim keeps a slave descriptor of its own, so the master stays
// usable when the terminal closes the port and opens it again; when a terminal has gone
// (its lock on the line is released), devsim clears the exclusive mode it left behind.
// With --return-after a hang-up is a while away: the link goes, and a new pty comes,
// announced like the first, with the link pointed at it.  With --slow-answer the answer
// to a poll goes out evenly over the time asked for (its last byte at its end); the echo
// of keys typed meanwhile goes out at once, between the answer's bytes.
#pragma once
#include "tools/devsim_device.h"

// Runs the simulator; the exit status for main (0 normal end, 1 set-up failure).
int devsimrun(const DevSimOptions &opt);

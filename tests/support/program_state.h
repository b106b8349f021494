#pragma once
// What a test can see of a running program from outside, for the reports of
// requests that went unanswered: its sockets on a port (from /proc/net), its
// open descriptors, the tail of its output and the stacks of its threads
// (gdb, when it is there and may attach).
#include "test_time.h"

#include <string>
#include <sys/types.h>

class ProgramState {
public:
    // The sockets on 127.0.0.1:`port` (TCP or UDP): whether one listens (is
    // bound), its accept queue, the connections with the bytes that wait in
    // them, and the inode of each (to match with `descriptors`).
    static std::string sockets(int port, bool tcp);
    // The inode of the socket that listens on (or, for UDP, is bound to) the
    // port; 0 when there is none.
    static unsigned long listeningInode(int port, bool tcp);
    // Whether the process holds the socket with that inode open.
    static bool holdsSocket(pid_t pid, unsigned long inode);
    // The process's open descriptors, one a line ("12 socket:[4711]").
    static std::string descriptors(pid_t pid);
    // The last `lines` lines of `output`, each indented.
    static std::string tail(const std::string &output, int lines);
    // Every thread's stack (gdb -batch -p pid -ex 'thread apply all bt'),
    // or why there is none (no gdb, attaching not allowed, no answer from gdb
    // within the limit). Attaching stops the program while gdb reads it.
    static std::string threadStacks(pid_t pid, testtime::Limit limit = 60000);
};

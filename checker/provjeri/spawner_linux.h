#pragma once

// Linux: the processes that runs are started from, apart from the checker's own threads. The
// spawner is forked from the checker before it starts a thread; it makes cells, each a process
// of its own that starts one run at a time and outlives it. A walled cell is PID 1 of a PID
// namespace of its own, in mount and IPC namespaces of its own, nested in a user namespace that
// owns one network namespace with no interface up (see spawner_linux.cpp). A plain cell is a
// process of the checker's own user that reaps and kills whatever its runs leave behind.

#include <string>
#include <sys/types.h>
#include <vector>

namespace provjeri::cells {

struct CellSetup {
    int socket = -1; // to the checker: requests in, news out
    bool walled = false;
    // Walled: the user and group its runs have inside (not 0 when two ids could be mapped: the
    // runs then hold no id of the cell's own). Plain: unused, runs keep the checker's.
    uid_t run_uid = 0;
    gid_t run_gid = 0;
    bool nproc_per_namespace = false; // the kernel counts RLIMIT_NPROC per user namespace
    pid_t parent = 0;                 // plain: it ends when this process has gone
    std::string scratch;              // plain: its scratch folder, made for it
};

// A cell: makes its view (walled) or scratch folder (plain), says `ready` (or why it could not
// be made), then serves one request after another until its socket closes.
[[noreturn]] void cell_main(const CellSetup &setup);

// The spawner: serves cell_wanted on `control` until it closes. `checker` is its parent; the
// nest is made at once when `walls`. A walled cell is made ahead of its asking until
// `at_once` have been handed over (0: always).
[[noreturn]] void spawner_main(int control, pid_t checker, bool walls, unsigned at_once);

// Closes every descriptor from `first` on but `keep`; the standard ones, when `first` is 3, stay.
void close_from(int first, int keep = -1);

// Shows `name` as this process's command line and name in /proc, in place of the checker's own
// (whose arguments name the teacher's files).
void rename_process(const char *name);

// The children of this process's thread, as the kernel lists them (Linux 3.5 on): one read, where
// a scan of /proc would read a file for every process on the machine.
std::vector<pid_t> own_children();
std::vector<pid_t> children_of(pid_t parent);

// Whether the kernel counts RLIMIT_NPROC per user namespace (Linux 5.14 on): a process limit then
// holds for each walled cell apart.
bool nproc_per_namespace();

// The errno's text: "Operation not permitted".
std::string error_text(int error);

} // namespace provjeri::cells

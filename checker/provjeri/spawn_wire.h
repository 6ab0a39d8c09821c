#pragma once

// Linux: what the checker, its spawner and the cells say to each other, one message per packet
// of a SOCK_SEQPACKET socket, descriptors beside it (SCM_RIGHTS). Private to spawn_linux.cpp,
// spawner_linux.cpp and cell_linux.cpp; all three are built together, so no version is carried.

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace provjeri::wire {

// No message is larger: an environment and a command line of a run fit many times over.
constexpr std::size_t largest = 64 * 1024;
// No message carries more descriptors.
constexpr int most_descriptors = 8;

enum class Kind : std::uint32_t {
    // checker to spawner
    cell_wanted, // flag: walled
    // spawner to checker
    cell,    // a cell's socket (descriptor), and the process to kill for it (number)
    refused, // no cell of that kind: text says which wall the system refused, and why
    // checker to cell
    run,  // a Request
    stop, // stop the run and everything it started
    // cell to checker
    ready,   // the cell is made; text: the walls it could not make, if any
    pid,     // from the run's own process before it executes: its credentials carry its pid
    started, // the program is executing
    failed,  // it could not be started: number is the errno, flag whether it was the program's
    ended,   // number: the wait status; cpu: milliseconds; flag: stopped at the checker's word
};

// Messages are built field by field with Writer and taken apart with Reader, which fails on any
// message cut short rather than read past its end.
class Writer {
public:
    explicit Writer(Kind kind) { number(static_cast<std::uint64_t>(kind)); }
    void number(std::uint64_t n) { bytes_.append(reinterpret_cast<const char *>(&n), sizeof n); }
    void text(const std::string &s)
    {
        number(s.size());
        bytes_ += s;
    }
    void texts(const std::vector<std::string> &list)
    {
        number(list.size());
        for (const std::string &s : list)
            text(s);
    }
    const std::string &bytes() const { return bytes_; }

private:
    std::string bytes_;
};

class Reader {
public:
    Reader(const char *data, std::size_t size) : data_(data), size_(size)
    {
        kind_ = static_cast<Kind>(number());
    }
    Kind kind() const { return kind_; }
    bool good() const { return good_; }
    std::uint64_t number()
    {
        std::uint64_t n = 0;
        if (size_ - at_ < sizeof n) {
            good_ = false;
            return 0;
        }
        std::memcpy(&n, data_ + at_, sizeof n);
        at_ += sizeof n;
        return n;
    }
    std::string text()
    {
        std::uint64_t length = number();
        if (!good_ || length > size_ - at_) {
            good_ = false;
            return "";
        }
        // No larger than what is left of the message, so a size_t on every target.
        std::string s(data_ + at_, static_cast<std::size_t>(length));
        at_ += static_cast<std::size_t>(length);
        return s;
    }
    std::vector<std::string> texts()
    {
        std::uint64_t count = number();
        std::vector<std::string> list;
        for (std::uint64_t i = 0; good_ && i < count; ++i)
            list.push_back(text());
        return list;
    }

private:
    const char *data_;
    std::size_t size_;
    std::size_t at_ = 0;
    bool good_ = true;
    Kind kind_;
};

// What a cell makes of a stream in the run's own view, or takes as a descriptor sent with the
// request (in order: standard input, output, error, then the program).
enum class Made : std::uint64_t { closed, sent, null, full, folder, same_as_out };

// A run as a cell gets it.
struct Request {
    std::vector<std::string> argv;
    std::vector<std::string> environment; // the cell sets HOME, TMPDIR and PATH's first folders
    std::vector<std::string> commands;    // seen at commands_seen_at + "/N"
    std::vector<std::string> read_only;
    std::vector<std::string> writable;
    std::string folder;
    std::string path;          // what to execute when no descriptor is sent for it
    bool program_sent = false; // the program's descriptor comes after the streams'
    Made streams[3] = {Made::closed, Made::closed, Made::closed};
    bool terminal = false; // standard input is its controlling terminal to be
    bool sigpipe_ignored = false;
    bool data_limit = false; // memory as data rather than address space (under a launcher)
    std::uint64_t cpu_seconds = 0, memory = 0, file_bytes = 0, scratch_bytes = 0, processes = 0,
                  open_files = 0, wall_ms = 0;
};

// Where a walled run sees the folders of `commands`.
constexpr const char *commands_seen_at = "/run/provjeri/commands";
// Where a walled run has its scratch folder, its working folder unless told otherwise.
constexpr const char *walled_scratch = "/tmp";

inline std::string encode(const Request &r)
{
    Writer w(Kind::run);
    w.texts(r.argv);
    w.texts(r.environment);
    w.texts(r.commands);
    w.texts(r.read_only);
    w.texts(r.writable);
    w.text(r.folder);
    w.text(r.path);
    w.number(r.program_sent);
    for (Made m : r.streams)
        w.number(static_cast<std::uint64_t>(m));
    w.number(r.terminal);
    w.number(r.sigpipe_ignored);
    w.number(r.data_limit);
    for (std::uint64_t n : {r.cpu_seconds, r.memory, r.file_bytes, r.scratch_bytes, r.processes,
                            r.open_files, r.wall_ms})
        w.number(n);
    return w.bytes();
}

inline bool decode(Reader &in, Request &r)
{
    r.argv = in.texts();
    r.environment = in.texts();
    r.commands = in.texts();
    r.read_only = in.texts();
    r.writable = in.texts();
    r.folder = in.text();
    r.path = in.text();
    r.program_sent = in.number() != 0;
    for (Made &m : r.streams)
        m = static_cast<Made>(in.number());
    r.terminal = in.number() != 0;
    r.sigpipe_ignored = in.number() != 0;
    r.data_limit = in.number() != 0;
    for (std::uint64_t *n : {&r.cpu_seconds, &r.memory, &r.file_bytes, &r.scratch_bytes,
                             &r.processes, &r.open_files, &r.wall_ms})
        *n = in.number();
    return in.good() && !r.argv.empty();
}

// Every other message: its kind, a number, a flag, a processor time and a line of text.
struct Note {
    Note(Kind k, std::uint64_t n = 0, bool f = false, std::uint64_t cpu = 0, std::string t = "")
        : kind(k), number(n), flag(f), cpu_ms(cpu), text(std::move(t))
    {
    }
    Kind kind;
    std::uint64_t number;
    bool flag;
    std::uint64_t cpu_ms;
    std::string text;
};

inline std::string encode(const Note &note)
{
    Writer w(note.kind);
    w.number(note.number);
    w.number(note.flag);
    w.number(note.cpu_ms);
    w.text(note.text);
    return w.bytes();
}

inline bool decode(Reader &in, Note &note)
{
    note.kind = in.kind();
    note.number = in.number();
    note.flag = in.number() != 0;
    note.cpu_ms = in.number();
    note.text = in.text();
    return in.good();
}

// Sends one message and `count` descriptors with it. Returns 0, or the errno.
inline int send_message(int socket, const std::string &bytes, const int *fds = nullptr,
                        int count = 0)
{
    iovec part = {const_cast<char *>(bytes.data()), bytes.size()};
    msghdr message = {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * most_descriptors)] = {};
    if (count > 0) {
        message.msg_control = control;
        message.msg_controllen = CMSG_SPACE(sizeof(int) * static_cast<unsigned>(count));
        cmsghdr *header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int) * static_cast<unsigned>(count));
        std::memcpy(CMSG_DATA(header), fds, sizeof(int) * static_cast<unsigned>(count));
    }
    for (;;) {
        ssize_t sent = sendmsg(socket, &message, MSG_NOSIGNAL);
        if (sent == static_cast<ssize_t>(bytes.size()))
            return 0;
        if (sent >= 0)
            return EMSGSIZE;
        if (errno != EINTR)
            return errno;
    }
}

// One message received: its bytes, the descriptors that came with it (close-on-exec, owned by
// the receiver) and the sender's pid where the socket passes credentials.
struct Received {
    std::string bytes;
    std::vector<int> fds;
    pid_t pid = 0;
};

// Returns 1 for a message, 0 at the end (the other side has gone), -1 with errno set (EAGAIN
// on a socket that does not block and has nothing).
inline int receive_message(int socket, Received &received, int flags = 0)
{
    received = {};
    // One buffer for every message a thread receives: no 64 KiB zeroed for each.
    thread_local char buffer[largest];
    iovec part = {buffer, sizeof buffer};
    msghdr message = {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char
        control[CMSG_SPACE(sizeof(int) * most_descriptors) + CMSG_SPACE(sizeof(ucred))];
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got;
    while ((got = recvmsg(socket, &message, MSG_CMSG_CLOEXEC | flags)) < 0 && errno == EINTR) {
    }
    if (got <= 0)
        return got == 0 ? 0 : -1;
    received.bytes.assign(buffer, static_cast<std::size_t>(got));
    for (cmsghdr *header = CMSG_FIRSTHDR(&message); header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET)
            continue;
        if (header->cmsg_type == SCM_RIGHTS) {
            std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t i = 0; i < count; ++i) {
                int fd;
                std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
                received.fds.push_back(fd);
            }
        } else if (header->cmsg_type == SCM_CREDENTIALS) {
            ucred credentials;
            std::memcpy(&credentials, CMSG_DATA(header), sizeof credentials);
            received.pid = credentials.pid;
        }
    }
    // A message cut short, or descriptors that did not all fit, is no message of ours.
    if ((message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0) {
        errno = EMSGSIZE;
        return -1;
    }
    return 1;
}

} // namespace provjeri::wire

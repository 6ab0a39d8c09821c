/*
 * Runs a program on a pseudo-terminal through a Process and replays what reaches the terminal onto
 * a Screen. The waits go through wait_until, which draws new bytes before it tests its condition,
 * so the screen's answers are typed back during a wait for something else. Two positions move
 * separately: drawn_ for what the screen has seen, matched_ for what expect has consumed.
 */
#include "terminal.h"
#include "programs.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

Child at_terminal(const std::string &program, Child child)
{
    if (child.command.empty())
        child.command = program_command(program);
    child.terminal = true;
    child.in = child.in.value_or(Stream::terminal());
    child.out = child.out.value_or(Stream::terminal());
    child.err = child.err.value_or(Stream::pipe());
    return child;
}

} // namespace

// The caller's own child is looked at here, not the completed copy at_terminal returns: an unset
// standard output means the terminal, so output_piped_ is then false.
TerminalSession::TerminalSession(const std::string &program, Child child)
    : process_(at_terminal(program, child)), initial_(process_.modes_at_start()),
      output_piped_(child.out.has_value() && child.out->kind == Stream::Kind::pipe)
{
}

void TerminalSession::type(const std::string &keys)
{
    process_.type(keys);
}

void TerminalSession::feed(const std::string &bytes)
{
    process_.feed(bytes);
}

void TerminalSession::close_input()
{
    process_.close_input();
}

void TerminalSession::draw()
{
    const std::string &bytes = process_.terminal_output();
    if (drawn_ == bytes.size())
        return;
    screen_.write(bytes.substr(drawn_));
    // Moved on before anything is typed, so that output arriving in reply counts as new at the
    // next draw. With 10 bytes drawn and 25 there, only the last 15 were written.
    drawn_ = bytes.size();
    std::string answers = screen_.answers();
    if (!answers.empty())
        type(answers);
}

bool TerminalSession::wait_until(const std::function<bool()> &reached,
                                 std::chrono::milliseconds limit)
{
    return process_.wait_for(
        [&] {
            draw();
            return reached();
        },
        limit);
}

void TerminalSession::take_what_is_there()
{
    process_.take_what_is_there();
    draw();
}

bool TerminalSession::expect(const std::string &text)
{
    return wait_until([&] {
        const std::string &seen = output_piped_ ? process_.out() : process_.terminal_output();
        // The search starts after the last match, so expecting the same text twice needs it to
        // appear twice. After a failed wait matched_ is unchanged.
        std::size_t found = seen.find(text, matched_);
        if (found == std::string::npos)
            return false;
        matched_ = found + text.size();
        return true;
    });
}

bool TerminalSession::shows(const std::vector<std::string> &rows)
{
    return wait_until([&] { return screen_.text() == rows; });
}

bool TerminalSession::running_until(const std::function<bool()> &reached)
{
    return wait_until([&] { return running() && reached(); });
}

bool TerminalSession::in_key_mode()
{
    return running_until([this] { return (modes().c_lflag & (ICANON | ECHO)) == 0; });
}

bool TerminalSession::waiting_for_key()
{
    return running_until([this] {
        // Asleep alone could be a sleep before the switch to key mode, and a pending signal means
        // the sleep is about to end.
        return (modes().c_lflag & (ICANON | ECHO)) == 0 && process_state(pid()) == 'S' &&
               !signal_pending(pid());
    });
}

bool TerminalSession::waiting_for_line()
{
    return running_until(
        [this] { return (modes().c_lflag & ICANON) != 0 && process_state(pid()) == 'S'; });
}

bool TerminalSession::stopped()
{
    return running_until([this] { return process_state(pid()) == 'T'; });
}

bool TerminalSession::typed_keys_taken()
{
    return running_until([this] {
        int unread = -1;
        return ioctl(process_.terminal(), FIONREAD, &unread) == 0 && unread == 0;
    });
}

bool TerminalSession::still_running_after(std::chrono::milliseconds wait)
{
    // The condition never holds; the wait is there to keep reading output and answering queries,
    // which a plain sleep would not do.
    wait_until([] { return false; }, wait);
    return running();
}

Exit TerminalSession::finish(std::chrono::milliseconds within)
{
    Exit exit = process_.finish(std::chrono::steady_clock::now() + within);
    // Picks up what was written just before the end, so the screen and the output are complete.
    take_what_is_there();
    return exit;
}

void TerminalSession::set_modes(const termios &modes)
{
    // TCSANOW leaves typed but unread keys in place, where TCSAFLUSH would discard them.
    tcsetattr(process_.terminal(), TCSANOW, &modes);
}

const std::string &TerminalSession::output()
{
    take_what_is_there();
    return output_piped_ ? process_.out() : process_.terminal_output();
}

const std::string &TerminalSession::terminal_bytes()
{
    take_what_is_there();
    return process_.terminal_output();
}

const Screen &TerminalSession::screen()
{
    take_what_is_there();
    return screen_;
}

const std::string &TerminalSession::errors()
{
    take_what_is_there();
    return process_.err();
}

termios TerminalSession::modes() const
{
    termios t = {};
    tcgetattr(process_.terminal(), &t);
    return t;
}

// Takes the keys out, so a second call does not give them again, and leaves the terminal in the
// changed modes: compare modes() with initial_modes() before calling this.
std::string TerminalSession::unread_keys()
{
    // Nothing reads the terminal any more; in canonical mode an unfinished line would not count
    // as readable, so read it raw.
    termios raw = modes();
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    // With both at 0, read returns 0 at once when nothing is left, which ends the loop below
    // instead of blocking it.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(process_.terminal(), TCSANOW, &raw);
    std::string keys;
    char buffer[256];
    for (ssize_t n; (n = read(process_.terminal(), buffer, sizeof buffer)) > 0;)
        keys.append(buffer, static_cast<std::size_t>(n));
    return keys;
}

testing::AssertionResult same_modes(const termios &a, const termios &b)
{
    std::string differences;
    // Values are printed in decimal, a's first: clearing ICANON (2) and ECHO (8) on Linux can read
    // "c_lflag: 35387 then 35377".
    auto compare = [&](const char *field, unsigned long x, unsigned long y) {
        if (x != y)
            differences +=
                std::string(field) + ": " + std::to_string(x) + " then " + std::to_string(y) + "\n";
    };
    compare("c_iflag", a.c_iflag, b.c_iflag);
    compare("c_oflag", a.c_oflag, b.c_oflag);
    compare("c_cflag", a.c_cflag, b.c_cflag);
    compare("c_lflag", a.c_lflag, b.c_lflag);
    compare("c_line", a.c_line, b.c_line);
    for (int i = 0; i < NCCS; ++i)
        compare(("c_cc[" + std::to_string(i) + "]").c_str(), a.c_cc[i], b.c_cc[i]);
    compare("input speed", cfgetispeed(&a), cfgetispeed(&b));
    compare("output speed", cfgetospeed(&a), cfgetospeed(&b));
    if (differences.empty())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the terminal modes differ:\n" << differences;
}

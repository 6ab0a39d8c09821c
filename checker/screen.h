#pragma once

#include <string>
#include <vector>

struct VTerm;

// A terminal emulator's screen, fed with what a program writes to its terminal: what a person
// would see, whatever escape sequences drew it.
class Screen {
public:
    // The size of the terminals the programs are run at.
    static constexpr int rows = 24;
    static constexpr int columns = 80;

    Screen();
    ~Screen();
    Screen(const Screen &) = delete;
    Screen &operator=(const Screen &) = delete;

    // Bytes the program wrote. What the terminal would answer (to a cursor position query, say)
    // is kept for answers().
    void write(const std::string &bytes);
    std::string answers();

    // Row r as text, without the blanks at its end.
    std::string row(int r) const;
    // All the rows, without the blank ones at the end of the screen.
    std::vector<std::string> text() const;
    struct Position {
        int row;
        int column;
        bool operator==(const Position &) const = default;
    };
    Position cursor() const;
    // The whole screen and the cursor, for a failure message.
    std::string picture() const;

private:
    VTerm *vt_;
    std::string answers_;
};

#include "checker/screen.h"

#include <vterm.h>

#include <algorithm>

Screen::Screen() : vt_(vterm_new(rows, columns))
{
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(
        vt_,
        [](const char *bytes, std::size_t length, void *self) {
            static_cast<Screen *>(self)->answers_.append(bytes, length);
        },
        this);
    vterm_screen_reset(vterm_obtain_screen(vt_), 1);
}

Screen::~Screen()
{
    vterm_free(vt_);
}

void Screen::write(const std::string &bytes)
{
    vterm_input_write(vt_, bytes.data(), bytes.size());
}

std::string Screen::answers()
{
    std::string taken;
    taken.swap(answers_);
    return taken;
}

std::string Screen::row(int r) const
{
    const VTermScreen *screen = vterm_obtain_screen(vt_);
    VTermRect line = {.start_row = r, .end_row = r + 1, .start_col = 0, .end_col = columns};
    // The length it returns is what the whole row needs, whatever room it was given: a cell holds
    // up to six characters (a letter and its combining accents). So first the length, then the
    // text into that much room.
    std::string shown(vterm_screen_get_text(screen, nullptr, 0, line), '\0');
    std::size_t length = vterm_screen_get_text(screen, shown.data(), shown.size(), line);
    shown.resize(std::min(length, shown.size()));
    shown.erase(shown.find_last_not_of(' ') + 1);
    return shown;
}

std::vector<std::string> Screen::text() const
{
    std::vector<std::string> lines;
    for (int r = 0; r < rows; ++r)
        lines.push_back(row(r));
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

Screen::Position Screen::cursor() const
{
    VTermPos at;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &at);
    return {at.row, at.col};
}

std::string Screen::picture() const
{
    std::string shown;
    for (const std::string &line : text())
        shown += "  |" + line + "\n";
    Position at = cursor();
    return shown + "  cursor at row " + std::to_string(at.row) + ", column " +
           std::to_string(at.column) + "\n";
}

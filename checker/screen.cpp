#include "checker/screen.h"

#include <vterm.h>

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
    char text[columns * 4 + 1];
    VTermRect line = {.start_row = r, .end_row = r + 1, .start_col = 0, .end_col = columns};
    std::size_t length = vterm_screen_get_text(vterm_obtain_screen(vt_), text, sizeof text, line);
    std::string shown(text, length);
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

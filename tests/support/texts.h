#pragma once

#include <string>

// What the programs write, as they write it to a pipe: their answers, and the error lines on
// standard error. On a terminal, and from a Windows program, each "\n" arrives as "\r\n" (crlf).
namespace text {

inline const std::string greeting = "Pozdrav Svijetu!";

inline const std::string prompt_a = "Unesi koordinate za tocku A (x1, y1):";
inline const std::string prompt_b = "Unesi koordinate za tocku B (x2, y2):";
inline const std::string prompt_c = "Unesi koordinate za tocku C (x3, y3):";
inline const std::string prompts = prompt_a + prompt_b + prompt_c;

inline const std::string key1 = "Pritisnuli ste tipku 1";
inline const std::string key2 = "Pritisnuli ste tipku 2";
inline const std::string key3 = "Pritisnuli ste tipku 3";

inline const std::string entry1 = "1 - Pozdrav";
inline const std::string entry2 = "2 - Izlaz iz programa";
inline const std::string menu = entry1 + "\n" + entry2;
inline const std::string hello = "Dobar dan!";
inline const std::string wrong = "Pogresan izbor!";

inline const std::string missing = "Neispravan unos: nedostaje broj.\n";
inline const std::string not_whole = "Neispravan unos: ocekivan je cijeli broj.\n";
inline const std::string not_real = "Neispravan unos: ocekivan je broj.\n";
inline const std::string out_of_range = "Neispravan unos: broj je izvan dopustenog raspona.\n";
inline const std::string read_error = "Greska pri citanju ulaza.\n";
inline const std::string write_error = "Greska pri pisanju izlaza.\n";

// What the menu's clear writes to a terminal.
inline const std::string clear = "\x1b[H\x1b[2J";

// Text with each "\n" as "\r\n": as a terminal's line discipline shows it, and as a Windows
// program writes it.
inline std::string crlf(const std::string &text)
{
    std::string shown;
    for (char c : text) {
        if (c == '\n')
            shown += '\r';
        shown += c;
    }
    return shown;
}

} // namespace text

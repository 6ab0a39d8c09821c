#pragma once

#include "console/input.h"

// What one read found, as a word for a failure message.
inline const char *read_name(Read read)
{
    switch (read) {
    case Read::number:
        return "number";
    case Read::end:
        return "end";
    case Read::not_a_number:
        return "not_a_number";
    case Read::out_of_range:
        return "out_of_range";
    case Read::io_error:
        return "io_error";
    }
    return "?";
}

#pragma once

#include <cstdio>
#include <string>
#include <utility>

// A stream for reading that gives the bytes of a text, closed when this goes. fmemopen refuses an
// empty buffer on some systems: an empty text reads /dev/null instead, which is as empty.
class MemoryFile {
public:
    explicit MemoryFile(std::string text)
        : text_(std::move(text)), file_(text_.empty() ? std::fopen("/dev/null", "r")
                                                      : fmemopen(text_.data(), text_.size(), "r"))
    {
    }
    ~MemoryFile()
    {
        if (file_ != nullptr)
            std::fclose(file_);
    }
    MemoryFile(const MemoryFile &) = delete;
    MemoryFile &operator=(const MemoryFile &) = delete;

    // Null when the stream could not be opened.
    std::FILE *file() const { return file_; }

private:
    std::string text_; // the stream reads this buffer in place
    std::FILE *file_;
};

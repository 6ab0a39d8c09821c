#pragma once

// Where a key ends, as terminals send keys: a key is one byte, a UTF-8 character or an escape
// sequence, and keys pressed fast arrive together, so the bytes themselves must tell where one
// key ends and the next begins. Plain logic: the bytes come from a source.

// The bytes that follow a key's first one: next() gives the next byte (0 to 255) if it comes
// within the gap allowed between a key's bytes, or -1 when none does (none came in time, the
// source gave out, or a signal came first).
class ByteSource {
public:
    template <class Next>
    explicit ByteSource(Next &next)
        : next_(&next), call_([](void *f) { return (*static_cast<Next *>(f))(); })
    {
    }
    int next() const { return call_(next_); }

private:
    void *next_;
    int (*call_)(void *);
};

// Takes from `bytes` the rest of the key whose first byte is `first`, and nothing after it.
void read_rest_of_key(int first, const ByteSource &bytes);

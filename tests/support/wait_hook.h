#pragma once

// For a test given the preloaded wait hooks' path as WAIT_HOOKS (tests/support/wait_hooks.c).

#include "programs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

// One moment of the preloaded wait hooks, armed for one session, and the file the hook leaves
// once it has acted: a hook that never fired proves nothing.
class Hook {
public:
    explicit Hook(const std::string &moment)
        : mark_(testing::TempDir() + "wait_hook_" + std::to_string(getpid()) + "_" + moment)
    {
        unlink(mark_.c_str());
        environment_ = {"LD_PRELOAD=" WAIT_HOOKS, "WAIT_HOOK=" + moment, "WAIT_HOOK_MARK=" + mark_,
                        // AddressSanitizer wants to be the first library; here it cannot be.
                        "ASAN_OPTIONS=" + setting("ASAN_OPTIONS") + ":verify_asan_link_order=0"};
    }
    ~Hook() { unlink(mark_.c_str()); }
    Hook(const Hook &) = delete;
    Hook &operator=(const Hook &) = delete;

    const std::vector<std::string> &environment() const { return environment_; }
    bool fired() const { return access(mark_.c_str(), F_OK) == 0; }
    // What a recording moment (count-polls) has written so far.
    std::string recorded() const
    {
        std::ifstream file(mark_, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

private:
    std::string mark_;
    std::vector<std::string> environment_;
};

#pragma once

#include <string>
#include <vector>

// Real X input events into the test process's Xvfb, through Debian's xdotool (XTEST): the
// events reach windows as a user's would.
class Xdotool {
public:
    // Runs "xdotool ARGS..." on the private Xvfb and waits for it; empty when it succeeded,
    // otherwise what went wrong.
    static std::string Run(const std::vector<std::string>& vecArgs);
};

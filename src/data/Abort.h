// The silent abort: abandons the current event without a further message. Every event
// entry point (RunEvent) swallows it; any other exception is shown to the operator there.
#pragma once

#include <stdexcept>

class Abort : public std::runtime_error {
public:
    Abort() : std::runtime_error("Operation aborted") {}

protected:
    //! An abandonment with a reason of its own (see DatabaseUnavailable).
    explicit Abort(const std::string& what) : std::runtime_error(what) {}
};

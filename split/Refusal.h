#pragma once
// A step the plug-in refuses on its own, before anything is sent to the database (nothing to
// commit, an item without its row): the user's input is at fault, not the database.
#include <stdexcept>

namespace split {

class Refusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace split

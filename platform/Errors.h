#pragma once
// Platform stand-in: the platform's exception classes (EDatabaseError, EConvertError, …).
// The exceptions of the platform layer. Messages are Chinese and name the field or value concerned.
#include <stdexcept>
#include <string>

namespace platform {

// Text that is not a valid number of the wanted kind.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Any misuse of a dataset: field not found, closed dataset, malformed data packet.
class EDatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A published property that an object does not have.
class EPropertyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace platform

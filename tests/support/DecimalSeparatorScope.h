// The client's decimal separator set for the life of a test fixture, the one before put back after.
#pragma once

#include "platform/Conversions.h"

class DecimalSeparatorScope {
public:
    explicit DecimalSeparatorScope(char separator) : saved_(platform::DecimalSeparator()) {
        platform::SetDecimalSeparator(separator);
    }
    ~DecimalSeparatorScope() { platform::SetDecimalSeparator(saved_); }
    DecimalSeparatorScope(const DecimalSeparatorScope&) = delete;
    DecimalSeparatorScope& operator=(const DecimalSeparatorScope&) = delete;

private:
    char saved_;
};

#pragma once
// The one syntax check of a decimal number typed or written as text, before a library conversion
// reads it: the user's typed quantities and Oracle's text-to-number rule differ only in the
// blanks they allow around the number and in the decimal mark.
//   [blanks] [+|-] digits [mark [digits]] [(E|e) [+|-] digits] [blanks]
//   [blanks] [+|-] mark digits [(E|e) [+|-] digits] [blanks]
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

enum class NumberBlanks {
    Spaces,         // U+0020 only, as Oracle allows
    SpacesAndTabs,  // as a user may type them
};

// A number checked and written again with a point and without blanks, so that the conversion
// reads nothing but what was checked.
class CheckedNumber {
public:
    // False for text that is no number in the form above.
    bool Check(std::string_view text, char mark, NumberBlanks blanks);
    // The number as checked, '\0'-terminated: the sign as written ('+' kept), digits, '.', 'E'.
    const char* begin() const { return out_; }
    const char* end() const { return out_ + size_; }
    // Whether a mantissa digit is not zero: such a number read as zero is out of range.
    bool NonZero() const { return nonZero_; }
    // The power of ten of the first nonzero mantissa digit, the exponent applied (an exponent past
    // ten digits counts as 10^10); meaningless unless NonZero.
    long long Magnitude() const { return magnitude_; }

private:
    void Put(char c) { out_[size_++] = c; }

    char local_[64];
    std::string heap_;
    char* out_ = local_;
    std::size_t size_ = 0;
    bool nonZero_ = false;
    long long magnitude_ = 0;
};

}  // namespace platform

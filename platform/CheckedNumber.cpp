// The syntax check that the typed-number readers and Oracle's text-to-number rule share.
#include "platform/CheckedNumber.h"

namespace platform {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

bool CheckedNumber::Check(std::string_view text, char mark, NumberBlanks blanks) {
    const auto isBlank = [blanks](char c) {
        return c == ' ' || (c == '\t' && blanks == NumberBlanks::SpacesAndTabs);
    };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    // Every byte of the number is copied at most once: the copy is no longer than the text.
    if (text.size() + 1 > sizeof local_) {
        heap_.resize(text.size() + 1);
        out_ = heap_.data();
    } else {
        out_ = local_;
    }
    size_ = 0;
    nonZero_ = false;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) Put(text[i++]);
    // The power of ten of the digit at hand; the first nonzero one's is the leading power.
    long long leadingPower = 0;
    std::size_t integerDigits = 0;
    std::size_t firstNonZero = 0;  // its index among the integer digits
    for (; i < text.size() && IsDigit(text[i]); ++i, ++integerDigits) {
        if (!nonZero_ && text[i] != '0') {
            nonZero_ = true;
            firstNonZero = integerDigits;
        }
        Put(text[i]);
    }
    if (nonZero_) leadingPower = static_cast<long long>(integerDigits - 1 - firstNonZero);
    std::size_t mantissaDigits = integerDigits;
    if (i < text.size() && text[i] == mark) {
        Put('.');
        ++i;
        for (long long power = -1; i < text.size() && IsDigit(text[i]); ++i, --power) {
            if (!nonZero_ && text[i] != '0') {
                nonZero_ = true;
                leadingPower = power;
            }
            Put(text[i]);
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0) return false;
    long long exponent = 0;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        Put('E');
        ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            negative = text[i] == '-';
            Put(text[i++]);
        }
        std::size_t exponentDigits = 0;
        for (; i < text.size() && IsDigit(text[i]); ++i, ++exponentDigits) {
            if (exponent < 1000000000) exponent = exponent * 10 + (text[i] - '0');
            Put(text[i]);
        }
        if (exponentDigits == 0) return false;
        if (negative) exponent = -exponent;
    }
    out_[size_] = '\0';
    magnitude_ = leadingPower + exponent;
    return i == text.size();
}

}  // namespace platform

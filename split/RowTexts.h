#pragma once
// Reserve rows as the working set shows them, as texts, so that what the database holds can be
// compared with what a split loaded or wrote, whatever engine gave the packet.
#include <string>
#include <string_view>
#include <vector>

#include "platform/PacketRows.h"
#include "platform/Value.h"

namespace split {

using RowTexts = std::vector<std::string>;

// Every row of a packet in the field text form of a client dataset.
std::vector<RowTexts> RowsOfPacket(std::string_view packet);

// A value in the field text form of a client dataset: text as stored, integers in decimal, floats
// as FloatToStr, null as empty text.
std::string FieldText(const platform::Value& value);

// Whether a value, in its field text form, is the same value as text, as SameRows compares them;
// a float that reads back as the number text holds is taken as equal without writing it out.
bool SameValue(const platform::Value& value, const std::string& text);

// SameValue for a value as a loaded packet holds it, without making a Value of it when it is
// plainly equal (the same text, the same whole number, a float the text reads as, null and empty
// text).
bool SameCell(const platform::PacketRows& rows, std::size_t row, std::size_t field,
              const std::string& text);

// The same value: equal texts, or numbers that agree to the 15 digits a number text keeps.
std::string ComparableText(const std::string& text);

// The same rows, in any order; values compared as ComparableText.
bool SameRows(std::vector<RowTexts> a, std::vector<RowTexts> b);

// A quantity's text as a number; empty text (no value) counts as 0. Raises on other text.
long double QuantityNumber(const std::string& text);

}  // namespace split

#pragma once

#include <string>

// The device string: the card's three device parameters as text, in the order
// of GetParam1/SetParam1 to GetParam3/SetParam3.
class KCTamaDeviceString {
public:
    using Values = int[3];

    // Reads the three values exactly as formatted extraction from a string
    // stream in the classic locale reads them, allocating nothing: white space
    // (space, tab, line feed, vertical tab, form feed, carriage return) is
    // skipped before each value; a value is an optional sign and decimal
    // digits; one past the 32-bit range saturates to the nearest bound and
    // ends the reading; the first value that does not read is 0 and ends it
    // too; values after the end stay 0. Text after the third is ignored.
    static void Read(const std::string& text, Values& values);

    // The plain form: decimal, a minus sign for negative values only, single
    // spaces between, nothing before or after. Allocates only if the text
    // outgrows the string's own buffer.
    static void Write(const Values& values, std::string& text);
};

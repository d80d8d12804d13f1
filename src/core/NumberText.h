// The text of a number as scripts see it when a number becomes a string
// through the object model: the shortest digits that read back as the same
// double, laid out like this:
//
//   NaN                "NaN"
//   infinities         "Infinity", "-Infinity"
//   zero (either sign) "0"
//   otherwise, with D the shortest digits (d1 d2 ... dn) and P the position
//   of the decimal point after the first digit (value = 0.d1d2...dn x 10^P):
//     P <= -4 or P > n + 5   exponent form: d1, then "." and the other
//                             digits when there are any, then "e", the sign
//                             of the exponent ("+" or "-") and at least two
//                             exponent digits: 1e21 -> "1e+21",
//                             1e-7 -> "1e-07", 5e-324 -> "5e-324",
//                             1e6 -> "1e+06", 1.5e-5 -> "1.5e-05"
//     P <= 0                 "0." then -P zeros then the digits:
//                             0.1 -> "0.1", 0.0001 -> "0.0001"
//     otherwise              the digits with the point after P of them, or
//                             padded with zeros when P > n:
//                             123.5 -> "123.5", 100000 -> "100000",
//                             123456789012345680000 stays in full
//   a negative value is preceded by "-".
#pragma once

#include <cstddef>

// Room for the longest text and its terminator.
constexpr size_t kNumberTextSize = 32;

// Writes the text of value and its terminator into out; answers the length.
size_t NumberToText(double value, char (&out)[kNumberTextSize]);

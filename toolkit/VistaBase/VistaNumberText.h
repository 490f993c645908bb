#pragma once

#include <string>

// Floating-point numbers as text with a point before the decimals, whatever the process's C
// locale: a Python script may switch it to one with a decimal comma (locale.setlocale), after
// which printf would make JSON lines invalid and messages read otherwise. The text is the one
// printf gives in the "C" locale, "nan" and "inf" included.
class VistaNumberText {
public:
    // As "%.<nDigits>g".
    static std::string General(double dValue, int nDigits);
    // As "%.<nDecimals>f".
    static std::string Fixed(double dValue, int nDecimals);
};

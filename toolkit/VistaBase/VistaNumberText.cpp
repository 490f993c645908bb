#include <VistaBase/VistaNumberText.h>

#include <algorithm>
#include <cfloat>
#include <charconv>

namespace {
std::string ToChars(double dValue, std::chars_format eFormat, int nPrecision) {
    // Room for the longest text: the largest double in fixed form has DBL_MAX_10_EXP + 1 digits,
    // then a sign, a point and the decimals; an exponent form is shorter.
    std::string strText(DBL_MAX_10_EXP + 4 + static_cast<std::size_t>(std::max(nPrecision, 6)),
                        '\0');
    const auto oResult =
        std::to_chars(strText.data(), strText.data() + strText.size(), dValue, eFormat, nPrecision);
    strText.resize(static_cast<std::size_t>(oResult.ptr - strText.data()));
    return strText;
}
} // namespace

std::string VistaNumberText::General(double dValue, int nDigits) {
    return ToChars(dValue, std::chars_format::general, nDigits);
}

std::string VistaNumberText::Fixed(double dValue, int nDecimals) {
    return ToChars(dValue, std::chars_format::fixed, nDecimals);
}

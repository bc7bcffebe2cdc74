// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Fuzzes the integer text rule and StrToIntRange, checking properties:
// the same text gives the same answer whatever the default, unless it is no
// number; a plain decimal text gives its value when in range and the default
// otherwise; StrToIntRange stays within its bounds.
#include "rules/Rules.h"

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Check(bool ACondition, const char *AWhat)
{
    if (!ACondition) {
        std::fprintf(stderr, "property broken: %s\n", AWhat);
        std::abort();
    }
}

std::int32_t Read32(const std::uint8_t *AData)
{
    std::int32_t value = 0;
    std::memcpy(&value, AData, sizeof value);
    return value;
}

// The value of "  [+-]digits" worked out independently, or false if the text
// is not of that form. Out of range is reported through AInRange.
bool ReferenceDecimal(const std::string &AText, std::int64_t &AValue, bool &AInRange)
{
    std::size_t i = AText.find_first_not_of(' ');
    if (i == std::string::npos)
        return false;
    bool negative = false;
    if (AText[i] == '+' || AText[i] == '-')
        negative = AText[i++] == '-';
    std::string digits = AText.substr(i);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
    if (digits.size() > 10) {
        AInRange = false;
        return true;
    }
    AValue = std::stoll(digits) * (negative ? -1 : 1);
    AInRange = AValue >= INT32_MIN && AValue <= INT32_MAX;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *AData, std::size_t ASize)
{
    if (ASize < 12)
        return 0;
    const std::int32_t bound1 = Read32(AData);
    const std::int32_t bound2 = Read32(AData + 4);
    const std::int32_t fallback = Read32(AData + 8);
    const std::string bytes(reinterpret_cast<const char *>(AData + 12), ASize - 12);

    for (const QString &text : {QString::fromUtf8(bytes.data(), qsizetype(bytes.size())),
                                QString::fromLatin1(bytes.data(), qsizetype(bytes.size()))}) {
        const std::int32_t first = StrToIntDef(text, 1);
        const std::int32_t second = StrToIntDef(text, 2);
        std::int32_t value = 0;
        const bool isNumber = TryStrToInt(text, value);
        if (isNumber)
            Check(first == value && second == value, "a number does not depend on the default");
        else
            Check(first == 1 && second == 2, "no number gives the default");

        if (text.toLatin1() == QByteArray::fromStdString(bytes)) {
            std::int64_t expected = 0;
            bool inRange = false;
            if (ReferenceDecimal(bytes, expected, inRange)) {
                Check(isNumber == inRange, "a decimal is a number exactly when in range");
                if (inRange)
                    Check(value == expected, "a decimal gives its value");
            }
        }

        const std::int32_t low = std::min(bound1, bound2);
        const std::int32_t high = std::max(bound1, bound2);
        const std::int32_t ranged = StrToIntRange(text, fallback, low, high);
        Check(ranged >= low && ranged <= high, "StrToIntRange stays within its bounds");
        const std::int32_t plain = StrToIntDef(text, fallback);
        if (plain >= low && plain <= high)
            Check(ranged == plain, "StrToIntRange keeps a value within the bounds");
    }
    return 0;
}

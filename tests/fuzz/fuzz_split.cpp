// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Fuzzes SplitToIntegers, checking properties: one entry more than the text
// has separators, the list filled to exactly that length whatever it held
// before, and every entry the integer of its piece with the default 0.
#include "rules/Rules.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool ACondition, const char *AWhat)
{
    if (!ACondition) {
        std::fprintf(stderr, "property broken: %s\n", AWhat);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *AData, std::size_t ASize)
{
    if (ASize < 1)
        return 0;
    // The first byte says how long the list was before; the rest is the text.
    TDynamicIntegerArray list(AData[0], -1);
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(AData + 1), qsizetype(ASize - 1));
    const QString separator = QStringLiteral(",");

    const int count = SplitToIntegers(text, separator, list);
    const QStringList pieces = text.split(separator);
    Check(count == text.count(separator) + 1, "one entry more than separators");
    Check(std::size_t(count) == list.size(), "the list holds exactly the entries returned");
    Check(pieces.size() == count, "as many entries as pieces");
    for (int i = 0; i < count; ++i)
        Check(list[std::size_t(i)] == StrToIntDef(pieces[i], 0), "each entry is the integer of its piece");
    return 0;
}

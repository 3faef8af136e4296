#pragma once

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace tarvo::test {

// The brands whose programs take a road of their own through the screens these tours drive:
// Tarvo, and Pelkin, which files every download into its library root and opens without the
// hero. Corvanta and Norpeqx differ from Tarvo there only in colours, fonts and corner radii,
// which the widget gallery and the screens' offscreen picture tests draw for every brand in both
// themes; a program start for each of them would check nothing that their brand changes.
inline constexpr const char* kProgramBrandsWithRoadsOfTheirOwn[] = {"tarvo", "tarvo-pelkin"};

inline auto programBrandsWithRoadsOfTheirOwn() { return ::testing::ValuesIn(kProgramBrandsWithRoadsOfTheirOwn); }
// The same brands as program names, for a tour that starts each brand's program in turn.
inline QStringList programBrandsWithRoadsOfTheirOwnList()
{
    QStringList brands;
    for (const char* brand : kProgramBrandsWithRoadsOfTheirOwn)
        brands << QString::fromLatin1(brand);
    return brands;
}

} // namespace tarvo::test

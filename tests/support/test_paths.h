#pragma once

#include <QString>

// Folders of this build and checkout, handed over at run time rather than as compile definitions so
// that no test source's command line names the clone's folder (the compiler cache then serves a
// fresh clone in another folder).
namespace tarvo::test {

QString fixturesDir();
QString buildDir();
QString programsDir();
QString nativeLibraryPath();

} // namespace tarvo::test

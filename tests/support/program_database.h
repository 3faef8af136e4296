#pragma once

#include <QString>

namespace tarvo::test {

// The program's database under home, made by a first run of program (inside the inner session)
// that quits at once; empty (with a recorded test failure) when none was made.
QString firstRunDatabase(const QString& home, const QString& program);

} // namespace tarvo::test

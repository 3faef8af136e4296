#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace tarvo::test {

// Points HOME and the XDG folders of this process at root (called once by the test main).
void isolateProcessHome(const QString& root);

// A fresh folder per test with the application's folders (support, documents, tmp, downloads)
// inside it; the logger and the preferences store start over on it. Removed after the test.
class TempEnvironment {
public:
    TempEnvironment();
    ~TempEnvironment();
    TempEnvironment(const TempEnvironment&) = delete;
    TempEnvironment& operator=(const TempEnvironment&) = delete;

    QString root() const { return m_dir.path(); }
    QString path(const QString& relative) const { return QDir(m_dir.path()).filePath(relative); }
    // Writes a file (creating its folders) and returns its absolute path.
    QString writeFile(const QString& relative, const QByteArray& content) const;
    // The folder stays until the program ends (a web engine profile is written into it).
    void keepUntilProgramEnd();

private:
    QTemporaryDir m_dir;
};

// A gtest fixture that gives each test its own TempEnvironment.
class TempEnvTest : public ::testing::Test {
protected:
    TempEnvironment env;
};

} // namespace tarvo::test

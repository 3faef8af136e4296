#pragma once

#include "support/inner_session.h"
#include "support/temp_environment.h"

#include <gtest/gtest.h>

namespace tarvo::test {

// A program test beside the real program in an inner session (see inner_session.h): the outer run
// skips where the machine cannot give one, and runInside() runs the test again inside it.
class ProgramSessionTest : public TempEnvTest {
protected:
    // What the inner session carries: xdotool and ffmpeg; a tour that drives more tools gives its own.
    virtual InnerSession programSession() const
    {
        InnerSession s;
        s.tools = {QStringLiteral("xdotool"), QStringLiteral("ffmpeg")};
        return s;
    }
    static InnerSession sessionWithTools(const QStringList& tools)
    {
        InnerSession s;
        s.tools = tools;
        return s;
    }
    void SetUp() override
    {
        TempEnvTest::SetUp();
        if (insideInnerSession())
            return;
        const QString unavailable = innerSessionUnavailable(programSession());
        if (!unavailable.isEmpty())
            GTEST_SKIP() << unavailable.toStdString();
    }
    bool runInside() { return runCurrentTestInside(programSession()); }
};

} // namespace tarvo::test

// A contained process request whose texts exec or chdir would read differently from what was sent
// (cut at a NUL, a name holding "=") is refused before anything starts.
#include "contained/contained_process.h"
#include "runtime/dispatcher.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace tarvo::native;

namespace {

using namespace std::string_literals;

// A request that passes the check and can really start, so a refusal in a case below comes from
// the one thing that case spoils.
ContainedSpawnRequest runnable()
{
    ContainedSpawnRequest request;
    request.attemptId = "check";
    request.executable = "/bin/true";
    request.arguments = {"x"};
    request.workingDirectory = "/tmp";
    request.environment = {{"TARVO_CHECK", "1"}};
    return request;
}

TEST(SpawnRequestCheckTest, TextsThatExecWouldReadDifferentlyAreRefused)
{
    // The s suffix keeps the text after a NUL: "/bin/true\0x"s holds 11 characters, while a plain
    // literal turned into a string would stop at 9 and the case would test nothing.
    const struct {
        const char* name;
        std::function<void(ContainedSpawnRequest&)> spoil;
    } cases[] = {
        {"no executable", [](ContainedSpawnRequest& r) { r.executable.clear(); }},
        {"NUL in the executable", [](ContainedSpawnRequest& r) { r.executable = "/bin/true\0x"s; }},
        {"NUL in an argument", [](ContainedSpawnRequest& r) { r.arguments.push_back("a\0b"s); }},
        {"NUL in the working directory", [](ContainedSpawnRequest& r) { r.workingDirectory = "/tmp\0/elsewhere"s; }},
        {"empty environment name", [](ContainedSpawnRequest& r) { r.environment.emplace_back("", "v"); }},
        {"environment name with =", [](ContainedSpawnRequest& r) { r.environment.emplace_back("A=B", "v"); }},
        {"NUL in an environment value", [](ContainedSpawnRequest& r) { r.environment.emplace_back("A", "v\0w"s); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ContainedSpawnRequest request = runnable();
        c.spoil(request);
        EXPECT_THROW(checkSpawnRequest(request), OperationError);
        // spawn has to refuse by itself, so a caller that never ran checkSpawnRequest is covered
        // too.
        EXPECT_THROW(ContainedProcess::spawn(request), OperationError);
    }
    // The counter-check: the unspoiled request passes and starts a real process, which is ended
    // here so that it does not outlast the test.
    const ContainedSpawnRequest request = runnable();
    EXPECT_NO_THROW(checkSpawnRequest(request));
    auto process = ContainedProcess::spawn(request);
    process->terminateAndJoin();
}

} // namespace

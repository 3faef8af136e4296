#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace tarvo::native {

struct ContainedLine {
    std::string stream; // "stdout" or "stderr"
    std::string text;   // valid UTF-8, without the line break
};

struct ContainedSpawnRequest {
    std::string attemptId;
    std::string executable;
    std::vector<std::string> arguments;
    std::optional<std::string> workingDirectory;
    // Added to (or replacing in) the environment the child inherits.
    std::vector<std::pair<std::string, std::string>> environment;
    // Longest line kept whole; 0 for ContainedProcess::kMaxLineBytes. A program that prints one
    // large JSON document needs more.
    size_t maxLineBytes = 0;
};

// Throws OperationError for a request that cannot be handed to exec as it stands: no executable, or
// a NUL character in a text the child receives, or an environment name that is not one.
void checkSpawnRequest(const ContainedSpawnRequest& request);

struct ContainedPollResult {
    std::vector<ContainedLine> lines;
    bool finished = false;
    bool paused = false;
    std::optional<int32_t> exitCode;
    uint64_t droppedLineCount = 0;
};

// One child process in its own process group, with parent-death signal, whose output lines are
// buffered up to a bound (in lines and in bytes) until polled. A supervisor thread reads both
// pipes, reaps the child, carries out cancellation (SIGTERM to the group, SIGKILL after a grace
// period) and settles the tree when the child has ended. The child's environment carries a mark
// of its attempt ("TARVO_CONTAINED_ATTEMPT"), which its descendants inherit: a descendant that
// left the group (setsid) is found by it and ended with the tree.
class ContainedProcess {
public:
    static constexpr size_t kMaxBufferedLines = 10000;
    static constexpr size_t kMaxBufferedBytes = size_t(16) << 20;
    static constexpr const char* kAttemptMarkName = "TARVO_CONTAINED_ATTEMPT";
    static constexpr size_t kMaxLineBytes = 1 << 20;
    static constexpr std::chrono::milliseconds kTerminateGrace{2000};
    static constexpr std::chrono::milliseconds kOutputDrainGrace{2000};
    static constexpr std::chrono::milliseconds kSettleWait{2000};

    // Throws OperationError with "contained_process_spawn_failed" when the program cannot run;
    // checkSpawnRequest first.
    static std::shared_ptr<ContainedProcess> spawn(const ContainedSpawnRequest& request);
    ~ContainedProcess();
    ContainedProcess(const ContainedProcess&) = delete;
    ContainedProcess& operator=(const ContainedProcess&) = delete;

    pid_t pid() const { return m_pid; }
    ContainedPollResult poll(size_t maxLines);
    bool pause();
    bool resume();
    // Accepted unless the process was already finished and settled.
    bool cancel();
    // Cancels when still running and waits for the supervisor to end.
    void terminateAndJoin();

private:
    ContainedProcess(pid_t pid, int outFd, int errFd, size_t maxLineBytes, std::string mark, int pidFd);
    void supervise();
    void addLine(const char* stream, std::string_view bytes);
    void flushPartial(int index);
    void signalGroup(int signal) const;
    // SIGKILL to the group and to every process that carries this attempt's mark.
    void killTree();
    // Processes of the group or with this attempt's mark that are alive (zombies excluded).
    int liveTreeMembers();
    void wake();

    const pid_t m_pid;
    const size_t m_maxLineBytes;
    const std::string m_mark; // "NAME=value" as it stands in the child's environment
    int m_fds[2];
    int m_wake[2] = {-1, -1};
    // Readable once the child has ended, so that its end wakes the supervisor at once; -1 where
    // the kernel has no process descriptors (the supervisor then finds the end on its next turn).
    int m_pidFd = -1;
    // The last process id given, as the supervisor last saw it; a smaller one later means the ids
    // came round. Until they do, every process the child's tree made has an id above the child's.
    pid_t m_lastIdSeen = 0;
    bool m_idsCameRound = false;
    void observeProcessIds();
    // The processes that carry this attempt's mark.
    std::vector<pid_t> markedProcesses();
    std::string m_partial[2];
    std::thread m_supervisor;

    std::mutex m_mutex;
    std::deque<ContainedLine> m_lines;
    uint64_t m_dropped = 0;
    size_t m_bufferedBytes = 0;
    bool m_exited = false;
    bool m_finished = false;
    bool m_paused = false;
    bool m_cancelRequested = false;
    std::optional<int32_t> m_exitCode;
};

// Processes of the group that are alive (zombies excluded).
int liveGroupMembers(pid_t processGroup);
// Ids above `after` and up to `upTo`: the processes created after a given one, while the ids have
// not come round since.
struct ProcessIdWindow {
    pid_t after = 0;
    pid_t upTo = 0;
};
// Processes of this user whose environment holds the entry `mark` ("NAME=value"), alive; with a
// window, only the processes whose ids lie in it are read.
std::vector<pid_t> processesWithEnvironmentEntry(const std::string& mark,
                                                 std::optional<ProcessIdWindow> window = std::nullopt);
// The id the kernel gave last in this process's id namespace; none where it cannot be read.
std::optional<pid_t> lastProcessId();

} // namespace tarvo::native

/*
 * Starts a child process with a filtered copy of the environment and gathers its output through
 * one pipe. A single loop both reads the pipe and watches the deadline, killing the child once
 * time is up. The exit status is collected last, after the pipe has ended or gone quiet.
 */
#include "ChildProgram.h"

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orvix::test
{
ChildOutcome runWithoutDisplay (const std::string& program, const std::vector<std::string>& arguments, int timeoutMs)
{
    ChildOutcome outcome;

    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp (*e, "DISPLAY=", 8) != 0)
            environment.emplace_back (*e);
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back (e.data());
    // posix_spawn finds the end of both arrays by a null pointer. The strings they point into must
    // stay unchanged until it returns.
    envp.push_back (nullptr);

    std::vector<std::string> args { program };
    args.insert (args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    int pipeFds[2];
    // O_CLOEXEC closes the pipe's original descriptors in the child; the copies made by dup2 stay
    // open.
    if (pipe2 (pipeFds, O_CLOEXEC) != 0)
        return outcome;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, pipeFds[1], STDERR_FILENO);
    pid_t pid = 0;
    const auto spawned = posix_spawn (&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy (&actions);
    // While the parent held a write end, read would never report the end of the output.
    close (pipeFds[1]);
    if (spawned != 0)
    {
        close (pipeFds[0]);
        return outcome;
    }
    outcome.started = true;

    // Read until the child closes its end (it exits) or the watchdog ends it.
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    bool killed = false;
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (giveUpAt - std::chrono::steady_clock::now()).count();
        if (left <= 0 && ! killed)
        {
            kill (pid, SIGKILL);
            killed = true;
        }
        pollfd fd { pipeFds[0], POLLIN, 0 };
        // After the kill, one silent second ends the loop, since a process started by the child
        // may still hold the pipe open.
        if (poll (&fd, 1, killed ? 1000 : (int) left) <= 0)
        {
            if (killed)
                break;
            continue;
        }
        char buffer[4096];
        const auto count = read (pipeFds[0], buffer, sizeof (buffer));
        if (count <= 0)
            break;
        outcome.output.append (buffer, (size_t) count);
    }
    close (pipeFds[0]);

    int status = 0;
    waitpid (pid, &status, 0);
    outcome.finished = ! killed;
    if (WIFEXITED (status))
        outcome.exitCode = WEXITSTATUS (status);
    else if (WIFSIGNALED (status))
        outcome.signal = WTERMSIG (status);
    return outcome;
}
} // namespace orvix::test

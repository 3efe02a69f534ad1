#pragma once
// The built program's batch mode run as a child process in a sandbox of its
// own; tests that use it define TAVRIO_EXE.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

inline std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

inline std::vector<std::string> Entries(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// How a copy is started, beyond its arguments.
struct SpawnOptions {
    long fileLimit = 0;                   // see BatchSandbox::Run
    std::optional<std::string> stdinText;  // fed through a pipe; else stdin is left as it is
    std::optional<std::string> stdoutFile;  // stdout appended to this file instead
    bool batch = true;                    // "--batch" before the arguments
    bool noDisplay = false;               // no DISPLAY, WAYLAND_DISPLAY nor QT_QPA_PLATFORM
    std::vector<std::pair<std::string, std::string>> environment;  // set for the copy alone
};

struct RunResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
    long peakKiB = 0;
};

// A copy of the program in its own directory (it keeps "setting.cfg" beside
// itself there) and a separate directory for the files a test hands it.
class BatchSandbox {
public:
    BatchSandbox()
    {
        char pattern[] = "/tmp/tavrio-bad-input-XXXXXX";
        root = ::mkdtemp(pattern);
        bin = root / "bin";
        work = root / "work";
        fs::create_directories(bin);
        fs::create_directories(work);
        fs::copy_file(TAVRIO_EXE, bin / "tavrio");
    }
    ~BatchSandbox()
    {
        std::error_code ignored;
        fs::permissions(bin, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(root, ignored);
    }

    // Runs the copy from `work`. A positive `fileLimit` caps the size of any
    // file it writes, as a full disk would.
    RunResult Run(const std::vector<std::string>& args, long fileLimit = 0) const
    {
        SpawnOptions options;
        options.fileLimit = fileLimit;
        return Run(args, options);
    }

    RunResult Run(const std::vector<std::string>& args, const SpawnOptions& options) const
    {
        return Wait(Spawn(args, options), std::nullopt);
    }

    // Starts the copy from `work` and returns at once.
    pid_t Spawn(const std::vector<std::string>& args, long fileLimit = 0) const
    {
        SpawnOptions options;
        options.fileLimit = fileLimit;
        return Spawn(args, options);
    }

    pid_t Spawn(const std::vector<std::string>& args, const SpawnOptions& options) const
    {
        const fs::path outPath = root / "stdout.txt";
        const fs::path errPath = root / "stderr.txt";
        const long fileLimit = options.fileLimit;
        int input[2] = {-1, -1};
        if (options.stdinText && ::pipe(input) != 0)
            return -1;
        if (options.stdoutFile)
            WriteText(outPath, "");
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::chdir(work.c_str()) != 0)
                ::_exit(120);
            if (options.stdinText) {
                ::dup2(input[0], STDIN_FILENO);
                ::close(input[0]);
                ::close(input[1]);
            }
            if (options.stdoutFile)
                std::freopen(options.stdoutFile->c_str(), "a", stdout);
            else
                std::freopen(outPath.c_str(), "w", stdout);
            std::freopen(errPath.c_str(), "w", stderr);
            ::setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
            if (options.noDisplay) {
                for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
                    ::unsetenv(name);
            }
            for (const auto& [name, value] : options.environment)
                ::setenv(name.c_str(), value.c_str(), 1);
            if (fileLimit > 0) {
                std::signal(SIGXFSZ, SIG_IGN);
                struct rlimit limit {static_cast<rlim_t>(fileLimit), static_cast<rlim_t>(fileLimit)};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            if (m_user && (::setgroups(0, nullptr) != 0 || ::setgid(m_user->pw_gid) != 0 ||
                           ::setuid(m_user->pw_uid) != 0))
                ::_exit(122);
            const std::string exe = (bin / "tavrio").string();
            std::vector<char*> argv{const_cast<char*>(exe.c_str())};
            if (options.batch)
                argv.push_back(const_cast<char*>("--batch"));
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(exe.c_str(), argv.data());
            ::_exit(121);
        }
        if (options.stdinText) {
            ::close(input[0]);
            // The copy reads while this writes; a copy that stops reading
            // early ends the write with EPIPE, not SIGPIPE.
            std::signal(SIGPIPE, SIG_IGN);
            const std::string& text = *options.stdinText;
            for (std::size_t done = 0; done < text.size();) {
                const ssize_t n = ::write(input[1], text.data() + done, text.size() - done);
                if (n <= 0 && errno != EINTR)
                    break;
                done += n > 0 ? static_cast<std::size_t>(n) : 0;
            }
            ::close(input[1]);
        }
        return pid;
    }

    // Waits for a spawned copy; one still running after `timeout` is killed
    // (status 128 + SIGKILL).
    RunResult Wait(pid_t pid, std::optional<std::chrono::milliseconds> timeout) const
    {
        RunResult r;
        if (pid < 0)
            return r;
        int status = 0;
        struct rusage usage {};
        const auto deadline = std::chrono::steady_clock::now() + timeout.value_or(std::chrono::milliseconds(0));
        for (;;) {
            const pid_t done = ::wait4(pid, &status, timeout ? WNOHANG : 0, &usage);
            if (done == pid)
                break;
            if (done < 0 && errno != EINTR)
                return r;
            if (timeout && std::chrono::steady_clock::now() > deadline)
                ::kill(pid, SIGKILL);
            if (timeout)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.peakKiB = usage.ru_maxrss;
        r.out = ReadText(root / "stdout.txt");
        r.err = ReadText(root / "stderr.txt");
        return r;
    }

    // What the running copy has written to stderr so far.
    std::string ErrorsSoFar() const { return ReadText(root / "stderr.txt"); }

    // Runs the copies as an unprivileged user from here on, when the tests
    // run as root (who may read whatever a file's mode says); false when
    // there is no such user. The sandbox is opened to that user.
    bool RunUnprivileged()
    {
        if (::geteuid() != 0)
            return true;
        const struct passwd* nobody = ::getpwnam("nobody");
        if (nobody == nullptr || nobody->pw_uid == 0)
            return false;
        m_user = *nobody;
        for (const fs::path& path : {root, bin, work, bin / "tavrio"})
            fs::permissions(path, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
        return true;
    }

    fs::path root, bin, work;

private:
    std::optional<struct passwd> m_user;
};

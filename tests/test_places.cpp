/*
 * Checks how the settings and work folders are chosen, and how folders are created and entered.
 * The choice runs against a fake machine: each table row fills a fresh probe, ChoosePlaces reads
 * only that probe, and the three results are compared. The parser for user-dirs.dirs is tested on
 * plain strings. The other tests work on real scratch folders under the system's temporary
 * directory, and one of them moves the process's current directory, so it has to put it back
 * before the scratch folders are removed.
 */
#include "Places.h"
#include "TourSolver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A machine described by a table: variables, folders and files.
class CFakeProbe : public CPlaceProbe {
public:
    std::map<std::string, std::string> env;
    // Paths are compared as plain strings, without normalising. An entry with a final "/" is found
    // only by a query that has it too, so these tables also fix the spelling ChoosePlaces asks
    // with.
    std::set<std::string> writable;
    // A writable folder need not be repeated here, because IsDirectory looks in both sets.
    std::set<std::string> dirs;
    // The key alone makes a file exist. An empty text is an existing, empty file, not a missing
    // one.
    std::map<std::string, std::string> files;
    std::string accountHome;

    std::optional<std::string> Env(const std::string& name) const override
    {
        auto it = env.find(name);
        // A variable set to an empty string is reported as unset, so a test cannot tell the two
        // apart through this probe.
        if (it == env.end() || it->second.empty())
            return std::nullopt;
        return it->second;
    }
    bool IsWritableDirectory(const std::string& dir) const override { return writable.count(dir) > 0; }
    bool IsDirectory(const std::string& path) const override
    {
        return dirs.count(path) > 0 || writable.count(path) > 0;
    }
    bool IsFile(const std::string& path) const override { return files.count(path) > 0; }
    std::optional<std::string> ReadText(const std::string& path) const override
    {
        auto it = files.find(path);
        if (it == files.end())
            return std::nullopt;
        return it->second;
    }
    std::string AccountHome() const override { return accountHome; }
};

const std::string kExe = "/opt/tavrio/bin/";

struct PlaceCase {
    const char* what;
    std::string exeDir;
    std::function<void(CFakeProbe&)> machine;
    std::string settingsDir;
    std::string workDir;
    // Not the same as "the work folder is the executable's folder": the last row, without any
    // home, expects that folder twice and still false here.
    bool portable;
};

// A scratch folder that goes away with the test; `path` ends with "/".
struct ScratchDir {
    // The process id keeps test runs in parallel processes apart. Within one process the names
    // must differ, or the second object would wipe the first one's folder.
    explicit ScratchDir(const std::string& name)
        : dir(std::filesystem::temp_directory_path() /
              ("tavrio-places-" + std::to_string(::getpid()) + "-" + name))
    {
        // Clears what a crashed earlier run with the same process id may have left, so that the
        // folder starts empty.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        path = dir.string() + "/";
    }
    ~ScratchDir() { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
    std::string path;
};

}  // namespace

// Each row differs from a neighbour in one or two facts of the machine, so a failing row points at
// the rule that broke. The text in `what` is printed with the failure.
TEST(Places, FollowTheExecutablesFolderAndTheUsersFolders)
{
    const PlaceCase cases[] = {
        {"writable exe dir stays portable", kExe,
         [](CFakeProbe& p) { p.writable.insert(kExe); p.env["HOME"] = "/home/ann"; },
         kExe, kExe, true},
        {"unknown executable: current directory", "",
         [](CFakeProbe& p) { p.env["HOME"] = "/home/ann"; }, "", "", true},
        {"read-only exe dir, HOME only", kExe,
         [](CFakeProbe& p) { p.env["HOME"] = "/home/ann"; },
         "/home/ann/.config/tavrio/", "/home/ann/.local/share/tavrio/", false},
        {"writable but installed (root in a prefix)", kExe,
         [](CFakeProbe& p) {
             p.writable.insert(kExe);
             // The key is the unresolved join "/opt/tavrio/bin/../share/applications/...", and
             // must match the query letter for letter. This desktop file is what turns the
             // writable folder of the first row into an installed one.
             p.files[kExe + "../share/applications/io.github.tavrio.Tavrio.desktop"] = "";
             p.env["HOME"] = "/root";
         },
         "/root/.config/tavrio/", "/root/.local/share/tavrio/", false},
        {"XDG config and data homes", kExe,
         [](CFakeProbe& p) {
             p.env["HOME"] = "/home/ann";
             p.env["XDG_CONFIG_HOME"] = "/cfg/";
             // Any run of final slashes has to shrink to one: "/data//" gives "/data/tavrio/", not
             // "/data//tavrio/".
             p.env["XDG_DATA_HOME"] = "/data//";
         },
         "/cfg/tavrio/", "/data/tavrio/", false},
        {"relative XDG homes are ignored", kExe,
         [](CFakeProbe& p) {
             p.env["HOME"] = "/home/ann";
             // Without a leading "/" the value counts for nothing, and the result is the one that
             // HOME alone would give.
             p.env["XDG_CONFIG_HOME"] = "cfg";
             p.env["XDG_DATA_HOME"] = "data";
         },
         "/home/ann/.config/tavrio/", "/home/ann/.local/share/tavrio/", false},
        {"pictures folder from the environment", kExe,
         [](CFakeProbe& p) {
             p.env["HOME"] = "/home/ann";
             // The variable ends with "/" but the folder below is entered without it, so the slash
             // must be cut off before the probe is asked.
             p.env["XDG_PICTURES_DIR"] = "/home/ann/Pics/";
             p.dirs.insert("/home/ann/Pics");
         },
         "/home/ann/.config/tavrio/", "/home/ann/Pics/Tavrio/", false},
        {"pictures folder that does not exist", kExe,
         [](CFakeProbe& p) {
             p.env["HOME"] = "/home/ann";
             // No such folder is entered in `dirs`, so the work folder falls back to the data
             // home.
             p.env["XDG_PICTURES_DIR"] = "/home/ann/Pics";
         },
         "/home/ann/.config/tavrio/", "/home/ann/.local/share/tavrio/", false},
        {"pictures folder from user-dirs.dirs", kExe,
         [](CFakeProbe& p) {
             p.env["HOME"] = "/home/ann";
             p.files["/home/ann/.config/user-dirs.dirs"] = "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
             p.dirs.insert("/home/ann/Bilder");
         },
         "/home/ann/.config/tavrio/", "/home/ann/Bilder/Tavrio/", false},
        {"user-dirs.dirs under XDG_CONFIG_HOME", kExe,
         [](CFakeProbe& p) {
             p.env["HOME"] = "/home/ann";
             p.env["XDG_CONFIG_HOME"] = "/cfg";
             p.files["/cfg/user-dirs.dirs"] = "XDG_PICTURES_DIR=\"/media/pics\"\n";
             // A decoy. Both files and both folders exist, so the row fails if the file under HOME
             // is read although XDG_CONFIG_HOME is set.
             p.files["/home/ann/.config/user-dirs.dirs"] = "XDG_PICTURES_DIR=\"$HOME/Wrong\"\n";
             p.dirs.insert("/media/pics");
             p.dirs.insert("/home/ann/Wrong");
         },
         "/cfg/tavrio/", "/media/pics/Tavrio/", false},
        {"pictures switched off (points at home)", kExe,
         [](CFakeProbe& p) {
             p.env["HOME"] = "/home/ann";
             p.files["/home/ann/.config/user-dirs.dirs"] = "XDG_PICTURES_DIR=\"$HOME/\"\n";
             // The home folder is made to exist on purpose: the fallback must come from the value
             // being equal to the home, not from a missing folder.
             p.dirs.insert("/home/ann");
         },
         "/home/ann/.config/tavrio/", "/home/ann/.local/share/tavrio/", false},
        {"environment wins over user-dirs.dirs", kExe,
         [](CFakeProbe& p) {
             p.env["HOME"] = "/home/ann";
             p.env["XDG_PICTURES_DIR"] = "/srv/p";
             p.files["/home/ann/.config/user-dirs.dirs"] = "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
             p.dirs.insert("/srv/p");
             // Both candidates exist, so only the order of precedence can decide between them.
             p.dirs.insert("/home/ann/Bilder");
         },
         "/home/ann/.config/tavrio/", "/srv/p/Tavrio/", false},
        {"no HOME: the account's home", kExe,
         [](CFakeProbe& p) { p.accountHome = "/home/bob"; },
         "/home/bob/.config/tavrio/", "/home/bob/.local/share/tavrio/", false},
        {"no home at all: nowhere better", kExe, [](CFakeProbe&) {}, kExe, kExe, false},
    };
    for (const PlaceCase& c : cases) {
        CFakeProbe probe;
        c.machine(probe);
        const Places places = ChoosePlaces(c.exeDir, probe);
        EXPECT_EQ(places.settingsDir, c.settingsDir) << c.what;
        EXPECT_EQ(places.workDir, c.workDir) << c.what;
        EXPECT_EQ(places.portable, c.portable) << c.what;
    }
}

// The value must be quoted, closed, and begin with "/" or with $HOME as a whole word. A final "/"
// is dropped, as in "/data/pics/" to "/data/pics".
TEST(Places, ReadPicturesFolderFromUserDirs)
{
    const struct {
        const char* what;
        std::string text;
        // Empty for no usable entry. An entry switched off still yields the home folder itself,
        // and it is left to ChoosePlaces to turn that down.
        std::optional<std::string> expected;
    } cases[] = {
        {"home relative", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Pictures\"\n",
         "/home/ann/Pictures"},
        {"absolute, indented, no final line end", "  XDG_PICTURES_DIR=\"/data/pics/\"", "/data/pics"},
        {"comment is not an entry", "# XDG_PICTURES_DIR=\"$HOME/Old\"\n", std::nullopt},
        {"last entry wins", "XDG_PICTURES_DIR=\"$HOME/A\"\nXDG_PICTURES_DIR=\"$HOME/B\"\n", "/home/ann/B"},
        {"switched off points at home", "XDG_PICTURES_DIR=\"$HOME\"\n", "/home/ann"},
        {"relative path is invalid", "XDG_PICTURES_DIR=\"Pictures\"\n", std::nullopt},
        {"$HOMEX is not $HOME", "XDG_PICTURES_DIR=\"$HOMEX/p\"\n", std::nullopt},
        {"unterminated quote", "XDG_PICTURES_DIR=\"$HOME/Pictures\n", std::nullopt},
        {"other folders only", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PicturesDirFromUserDirs(c.text, "/home/ann"), c.expected) << c.what;
}

TEST(Places, MakeDirectoriesCreatesTheWholeChainOnce)
{
    const ScratchDir baseDir("mkdir");
    const std::string& base = baseDir.path;
    EXPECT_TRUE(MakeDirectories(base + "a/b/c/"));
    EXPECT_TRUE(std::filesystem::is_directory(base + "a/b/c"));
    // A chain that already exists counts as success, with or without the final slash.
    EXPECT_TRUE(MakeDirectories(base + "a/b/c"));
    // The temporary stream closes at the end of this statement, so the file is on disk before the
    // next call meets it in the middle of a path.
    std::ofstream(base + "file") << "x";
    EXPECT_FALSE(MakeDirectories(base + "file/sub/"));
    EXPECT_FALSE(MakeDirectories(""));
}

TEST(Places, SettingsOutsideTheExecutablesFolderAreCreatedPrivately)
{
    const ScratchDir baseDir("settings");
    const std::string& base = baseDir.path;
    const std::string settings = base + "config/tavrio/";
    {
        // Neither folder exists yet. The solver must cope with that and create the settings folder
        // by the time it has saved.
        CTourSolver solver(base + "bin/", settings);
        EXPECT_EQ(solver.SettingsPath(), settings + "setting.cfg");
        solver.SaveSettings();
    }
    // Checked after the solver is gone, so that anything its destructor writes is covered as well.
    EXPECT_TRUE(std::filesystem::is_regular_file(settings + "setting.cfg"));
    EXPECT_FALSE(std::filesystem::exists(base + "bin/setting.cfg"));
    struct stat st {};
    ASSERT_EQ(::stat(settings.c_str(), &st), 0);
    // The mask removes the file type bits. A folder made with default rights under the common
    // umask 022 would show 0755 and fail.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(Places, WorkDirectoryScopeVisitsTheExecutablesFolderAndComesBack)
{
    const ScratchDir exeDirDir("portable");
    const std::string& exeDir = exeDirDir.path;
    const ScratchDir callerDir("caller");
    const std::string& caller = callerDir.path;
    // The current directory belongs to the whole process, so later tests would inherit a change.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(caller);
    {
        CWorkDirectoryScope scope(exeDir);
        // current_path() has no final "/", while ScratchDir's path ends with one.
        EXPECT_EQ(std::filesystem::current_path().string() + "/", exeDir);
        EXPECT_TRUE(scope.Leave());
        EXPECT_EQ(std::filesystem::current_path().string() + "/", caller);
        // Only the first call goes back; a second one reports that there was nothing left to do.
        EXPECT_FALSE(scope.Leave());
    }
    // The scope's destructor has run after an explicit Leave and must not have moved the process
    // again.
    EXPECT_EQ(std::filesystem::current_path().string() + "/", caller);
    // Must come before the end of the test, where the scratch folder that is still current gets
    // deleted.
    std::filesystem::current_path(before);
}

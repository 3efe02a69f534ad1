#include "AtomicFile.h"
#include "ScratchFiles.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

mode_t Mode(const fs::path& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

ino_t Inode(const fs::path& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::vector<std::string> Names(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A fresh, empty folder for one test.
fs::path Folder(const std::string& name)
{
    const fs::path dir = scratch::Dir("atomic") / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Runs `save` as a user whom the permission bits bind. Root, which ignores
// them, hands it to a child that drops to the unprivileged user "nobody".
// Returns the result of `save`.
bool AsUnprivilegedUser(const std::function<bool()>& save)
{
    if (::geteuid() != 0)
        return save();
    const pid_t child = ::fork();
    if (child == 0) {
        const bool dropped = ::setgroups(0, nullptr) == 0 && ::setresgid(65534, 65534, 65534) == 0 &&
                             ::setresuid(65534, 65534, 65534) == 0;
        ::_exit(!dropped ? 3 : save() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 3) << "could not drop to an unprivileged user";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

TEST(AtomicFile, ReplacesTheWholeFileAndLeavesNothingElseBehind)
{
    const fs::path dir = Folder("plain");
    const fs::path file = dir / "a.map";
    EXPECT_TRUE(WriteFileAtomically(file, "first\n"));
    EXPECT_TRUE(WriteFileAtomically(file, "second, longer\n"));
    EXPECT_TRUE(WriteFileAtomically(file, "3\n"));
    EXPECT_EQ(Read(file), "3\n");
    EXPECT_EQ(Names(dir), std::vector<std::string>{"a.map"});
    EXPECT_FALSE(WriteFileAtomically(dir, "x"));
    EXPECT_FALSE(WriteFileAtomically(dir / "missing" / "a.map", "x"));
}

TEST(AtomicFile, SavingThroughASymbolicLinkReplacesItsTargetAndKeepsTheLink)
{
    const fs::path dir = Folder("links");
    fs::create_directories(dir / "maps");
    fs::create_directories(dir / "elsewhere");
    scratch::WriteText(dir / "maps", "real.map", "old\n");
    // A relative link in another folder, a link to that link, an absolute
    // link, and a link whose target does not exist yet.
    fs::create_symlink("../maps/real.map", dir / "elsewhere" / "relative.map");
    fs::create_symlink("elsewhere/relative.map", dir / "chain.map");
    fs::create_symlink(dir / "maps" / "real.map", dir / "absolute.map");
    fs::create_symlink("maps/new.map", dir / "dangling.map");

    for (const char* link : {"elsewhere/relative.map", "chain.map", "absolute.map"}) {
        SCOPED_TRACE(link);
        const std::string text = std::string("through ") + link + "\n";
        ASSERT_TRUE(WriteFileAtomically(dir / link, text));
        EXPECT_TRUE(fs::is_symlink(dir / link));
        EXPECT_EQ(Read(dir / "maps" / "real.map"), text);
    }
    ASSERT_TRUE(WriteFileAtomically(dir / "dangling.map", "made\n"));
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.map"));
    EXPECT_EQ(Read(dir / "maps" / "new.map"), "made\n");
    EXPECT_EQ(Names(dir / "maps"), (std::vector<std::string>{"new.map", "real.map"}));

    // A loop of links names no file: nothing is written, the links stay.
    fs::create_symlink("loop-b", dir / "loop-a");
    fs::create_symlink("loop-a", dir / "loop-b");
    EXPECT_FALSE(WriteFileAtomically(dir / "loop-a", "x"));
    EXPECT_TRUE(fs::is_symlink(dir / "loop-a"));
}

TEST(AtomicFile, TheNewFileKeepsThePermissionBitsOfTheOldOne)
{
    const fs::path dir = Folder("modes");
    for (mode_t mode : {0600, 0640, 0644, 0755, 0444, 0660}) {
        SCOPED_TRACE(mode);
        const fs::path file = dir / ("f" + std::to_string(mode));
        scratch::WriteText(dir, file.filename(), "old\n");
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        ASSERT_TRUE(WriteFileAtomically(file, "new\n"));
        EXPECT_EQ(Read(file), "new\n");
        EXPECT_EQ(Mode(file), mode);
    }
    // A new file gets the usual bits: everyone may read and write, less the umask.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    ASSERT_TRUE(WriteFileAtomically(dir / "fresh", "x"));
    EXPECT_EQ(Mode(dir / "fresh"), 0666 & ~mask);
}

TEST(AtomicFile, AWritableFileInAFolderThatTakesNoNewFileIsWrittenInPlace)
{
    // The folder may not be written, the file may: only an in-place write saves it.
    const fs::path dir = Folder("locked");
    const fs::path file = dir / "a.map";
    scratch::WriteText(dir, "a.map", "old content, longer than the new\n");
    const fs::path locked = dir / "locked.map";
    scratch::WriteText(dir, "locked.map", "keep\n");
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(locked.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
    const ino_t inode = Inode(file);

    EXPECT_TRUE(AsUnprivilegedUser([&] { return WriteFileAtomically(file, "new\n"); }));
    // A file that may not be written either stays as it was.
    EXPECT_FALSE(AsUnprivilegedUser([&] { return WriteFileAtomically(locked, "lost\n"); }));
    ::chmod(dir.c_str(), 0755);

    EXPECT_EQ(Read(file), "new\n");
    EXPECT_EQ(Inode(file), inode);
    EXPECT_EQ(Read(locked), "keep\n");
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"a.map", "locked.map"}));
}

TEST(AtomicFile, AFileWhoseNameLeavesNoRoomForATemporaryNameIsWrittenInPlace)
{
    // The longest name a folder takes: no temporary name can be made beside it.
    const fs::path dir = Folder("long");
    const std::string name(255, 'm');
    scratch::WriteText(dir, name, "old\n");
    ASSERT_EQ(Read(dir / name), "old\n");
    ASSERT_TRUE(WriteFileAtomically(dir / name, "new\n"));
    EXPECT_EQ(Read(dir / name), "new\n");
    EXPECT_EQ(Names(dir), std::vector<std::string>{name});
    // Without a file to write in place, there is nothing to save into.
    EXPECT_FALSE(WriteFileAtomically(dir / std::string(255, 'n'), "x"));
}

// The check made before a long run and the save at its end agree: a file
// the save can write passes, one it cannot is refused. Links are judged by
// their target; a writable file in a folder that takes no new file passes.
TEST(AtomicFile, TheCheckBeforeASaveAgreesWithTheSave)
{
    const fs::path dir = Folder("agree");
    const fs::path open = dir / "open";
    const fs::path locked = dir / "locked";
    fs::create_directories(open / "sub");
    fs::create_directories(locked);
    scratch::WriteText(open, "theirs.map", "old\n");
    scratch::WriteText(open, "target.map", "old\n");
    scratch::WriteText(locked, "writable.map", "old\n");
    scratch::WriteText(locked, "readonly.map", "old\n");
    ASSERT_EQ(::chmod((open / "theirs.map").c_str(), 0444), 0);
    ASSERT_EQ(::chmod((locked / "writable.map").c_str(), 0666), 0);
    ASSERT_EQ(::chmod((locked / "readonly.map").c_str(), 0444), 0);
    fs::create_symlink(locked / "writable.map", open / "to-locked-writable.map");
    fs::create_symlink(locked / "none.map", open / "to-locked-new.map");
    fs::create_symlink("../open/target.map", locked / "to-open.map");
    fs::create_symlink("../open/fresh.map", locked / "to-open-new.map");
    fs::create_symlink("loop-b", open / "loop-a");
    fs::create_symlink("loop-a", open / "loop-b");
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);

    const std::pair<fs::path, bool> cases[] = {
        {open / "new.map", true},
        {open / "theirs.map", true},  // replaced through its folder
        {locked / "writable.map", true},
        {locked / "readonly.map", false},
        {locked / "new.map", false},
        {dir / "missing" / "new.map", false},
        {open / "sub", false},
        {open / "to-locked-writable.map", true},
        {open / "to-locked-new.map", false},
        {locked / "to-open.map", true},
        {locked / "to-open-new.map", true},
        {open / "loop-a", false},
        {"/dev/null", true},
        {"", false},
    };
    for (const auto& [target, saves] : cases) {
        // (C++17 lambdas cannot capture a structured binding.)
        const fs::path& path = target;
        SCOPED_TRACE(path);
        EXPECT_EQ(AsUnprivilegedUser([&] { return CheckSaveTarget(path) == 0; }), saves);
        EXPECT_EQ(AsUnprivilegedUser([&] { return WriteFileAtomically(path, "new\n"); }), saves);
    }
    ::chmod(locked.c_str(), 0755);
}

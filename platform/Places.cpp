/*
 * Decides which folder holds the settings and which one the program works in, then creates and
 * enters the latter. ChoosePlaces puts its questions to a CPlaceProbe: a writable program folder
 * without the installed launcher serves for both, otherwise the XDG variables, the home and the
 * pictures entry of user-dirs.dirs decide. EnterWorkDirectory acts on the choice, and
 * CWorkDirectoryScope wraps it, holding a descriptor to return by. The current directory belongs
 * to the whole process, so a scope shifts relative paths in other threads too.
 */
#include "Places.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Installed by `cmake --install` and the package. Its presence beside the
// executable's bin directory marks an installation, which must never be
// written into, not even by root, who may write everywhere.
const char kInstalledLauncher[] = "../share/applications/io.github.tavrio.Tavrio.desktop";

std::string WithoutTrailingSlashes(std::string path)
{
    // Stopping at one character keeps the root "/" from becoming empty.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// XDG variables count only when they hold an absolute path.
std::optional<std::string> AbsoluteEnv(const CPlaceProbe& probe, const char* name)
{
    std::optional<std::string> value = probe.Env(name);
    // front() needs a non-empty string; it relies on Env giving nullopt for an empty variable,
    // which an overriding probe must do as well.
    if (!value || value->front() != '/')
        return std::nullopt;
    return WithoutTrailingSlashes(*value);
}

std::optional<std::string> PicturesDir(const CPlaceProbe& probe, const std::string& configHome,
                                       const std::string& home)
{
    if (std::optional<std::string> fromEnv = AbsoluteEnv(probe, "XDG_PICTURES_DIR"))
        return fromEnv;
    std::optional<std::string> text = probe.ReadText(configHome + "/user-dirs.dirs");
    if (!text)
        return std::nullopt;
    return PicturesDirFromUserDirs(*text, home);
}

}  // namespace

std::optional<std::string> CPlaceProbe::Env(const std::string& name) const
{
    const char* value = std::getenv(name.c_str());
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    return std::string(value);
}

bool CPlaceProbe::IsWritableDirectory(const std::string& dir) const
{
    // Adding an entry to a directory takes both write and search permission. AT_EACCESS tests the
    // effective ids, which are the ones file creation goes by.
    return IsDirectory(dir) && ::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool CPlaceProbe::IsDirectory(const std::string& path) const
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CPlaceProbe::IsFile(const std::string& path) const
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::string> CPlaceProbe::ReadText(const std::string& path) const
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string CPlaceProbe::AccountHome() const
{
    const struct passwd* entry = ::getpwuid(::getuid());
    // The entry lies in storage that a later password lookup may overwrite, so the name is copied
    // out.
    return entry != nullptr && entry->pw_dir != nullptr ? std::string(entry->pw_dir) : std::string();
}

std::optional<std::string> PicturesDirFromUserDirs(const std::string& text, const std::string& home)
{
    // The key includes the opening quote, so the value starts right behind it. A line commented
    // out with "#" does not match.
    static const std::string kKey = "XDG_PICTURES_DIR=\"";
    std::optional<std::string> found;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, kKey.size(), kKey) != 0)
            continue;
        const std::size_t open = start + kKey.size();
        const std::size_t close = line.find('"', open);
        if (close == std::string::npos)
            continue;
        std::string value = line.substr(open, close - open);
        // With home "/home/u", "$HOME/Pictures" becomes "/home/u/Pictures". "$HOMES/x" is not
        // expanded, and then fails the test for a leading "/".
        if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/')) {
            // An empty home would turn "$HOME/Pictures" into "/Pictures", a wrong but absolute
            // path.
            if (home.empty())
                continue;
            value = home + value.substr(5);
        }
        // The last entry wins, as when the shell sources the file.
        if (!value.empty() && value.front() == '/')
            found = WithoutTrailingSlashes(value);
    }
    return found;
}

Places ChoosePlaces(const std::string& exeDir, const CPlaceProbe& probe)
{
    Places portable{exeDir, exeDir, true};
    if (exeDir.empty())
        return portable;
    // exeDir ends in "/", so "/usr/bin/" leads to the launcher under "/usr/share".
    if (probe.IsWritableDirectory(exeDir) && !probe.IsFile(exeDir + kInstalledLauncher))
        return portable;

    std::string home = probe.Env("HOME").value_or(std::string());
    if (home.empty() || home.front() != '/')
        home = probe.AccountHome();
    home = WithoutTrailingSlashes(home);
    const bool haveHome = !home.empty() && home.front() == '/';

    std::optional<std::string> configHome = AbsoluteEnv(probe, "XDG_CONFIG_HOME");
    if (!configHome && haveHome)
        configHome = home + "/.config";
    std::optional<std::string> dataHome = AbsoluteEnv(probe, "XDG_DATA_HOME");
    if (!dataHome && haveHome)
        dataHome = home + "/.local/share";
    if (!configHome || !dataHome)
        return Places{exeDir, exeDir, false};  // nowhere better to go

    Places places{*configHome + "/tavrio/", *dataHome + "/tavrio/", false};
    // xdg-user-dirs points a folder the user switched off at the home itself.
    std::optional<std::string> pictures = PicturesDir(probe, *configHome, home);
    // Both sides have lost their trailing slashes, so plain comparison finds the home itself. The
    // root becomes empty first, giving "/Tavrio/" and not "//Tavrio/".
    if (pictures && *pictures != home && probe.IsDirectory(*pictures))
        places.workDir = (*pictures == "/" ? std::string() : *pictures) + "/Tavrio/";
    return places;
}

Places ChoosePlaces(const std::string& exeDir)
{
    return ChoosePlaces(exeDir, CPlaceProbe());
}

bool MakeDirectories(const std::string& dir, unsigned mode)
{
    if (dir.empty())
        return false;
    // Starting at 1 skips the root. "/a/b/" makes "/a", then "/a/b", and stops at the closing
    // slash.
    for (std::size_t slash = dir.find('/', 1); ; slash = dir.find('/', slash + 1)) {
        const std::string part = dir.substr(0, slash);
        // For a parent that exists, mkdir may report something other than EEXIST, such as a
        // read-only file system, so the directory test has the last word.
        if (::mkdir(part.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST &&
            !CPlaceProbe().IsDirectory(part))
            return false;
        if (slash == std::string::npos || slash + 1 >= dir.size())
            break;
    }
    // EEXIST is also the answer when a plain file has the name.
    return CPlaceProbe().IsDirectory(dir);
}

bool EnterWorkDirectory(const std::string& exeDir)
{
    const Places places = ChoosePlaces(exeDir);
    if (places.workDir.empty())
        return false;
    if (!places.portable && !MakeDirectories(places.workDir))
        return false;
    return ::chdir(places.workDir.c_str()) == 0;
}

CWorkDirectoryScope::CWorkDirectoryScope(const std::string& exeDir)
{
    // O_PATH needs no read permission on the directory, and the descriptor still leads back if the
    // directory is renamed meanwhile.
    m_previous = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_previous >= 0 && !EnterWorkDirectory(exeDir)) {
        ::close(m_previous);
        m_previous = -1;
    }
}

CWorkDirectoryScope::~CWorkDirectoryScope()
{
    Leave();
}

bool CWorkDirectoryScope::Leave()
{
    if (m_previous < 0)
        return false;
    const bool back = ::fchdir(m_previous) == 0;
    ::close(m_previous);
    // A negative value means nothing to return to, so the destructor does nothing after an
    // explicit Leave.
    m_previous = -1;
    return back;
}

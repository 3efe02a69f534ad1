#pragma once
#include <optional>
#include <string>

// Where the program keeps "setting.cfg" and where it works (the picture log
// writes into the working directory). Run from a folder the user may write,
// both are that folder, so an unpacked or freshly built program stays
// self-contained; installed, both move to the user's own folders.
struct Places {
    std::string settingsDir;  // ends with "/", or empty: the current directory
    std::string workDir;      // ends with "/", or empty: leave it as it is
    bool portable = true;
};

// What the choice looks at. The default answers from the running system;
// tests answer from a table.
class CPlaceProbe {
public:
    virtual ~CPlaceProbe() = default;
    // Unset and empty variables are both nullopt.
    virtual std::optional<std::string> Env(const std::string& name) const;
    virtual bool IsWritableDirectory(const std::string& dir) const;
    virtual bool IsDirectory(const std::string& path) const;
    virtual bool IsFile(const std::string& path) const;
    virtual std::optional<std::string> ReadText(const std::string& path) const;
    // The home directory in the password database, for a missing $HOME.
    virtual std::string AccountHome() const;
};

Places ChoosePlaces(const std::string& exeDir, const CPlaceProbe& probe);
Places ChoosePlaces(const std::string& exeDir);

// The pictures folder as xdg-user-dirs writes it into "user-dirs.dirs":
// `XDG_PICTURES_DIR="$HOME/Pictures"`; nullopt when the file has no entry.
std::optional<std::string> PicturesDirFromUserDirs(const std::string& text, const std::string& home);

// Creates `dir` and its missing parents; true when it exists afterwards.
bool MakeDirectories(const std::string& dir, unsigned mode = 0777);

// Chooses the places for `exeDir`, creates the working directory and makes
// it current. False (and the current directory unchanged) when that fails.
bool EnterWorkDirectory(const std::string& exeDir);

// Makes the chosen working directory current for a while and then returns
// to the one before, so paths the user gave keep their meaning around it.
// When the present directory cannot be kept hold of, it stays put.
class CWorkDirectoryScope {
public:
    explicit CWorkDirectoryScope(const std::string& exeDir);
    ~CWorkDirectoryScope();
    CWorkDirectoryScope(const CWorkDirectoryScope&) = delete;
    CWorkDirectoryScope& operator=(const CWorkDirectoryScope&) = delete;
    // True when it went back to the directory it had left.
    bool Leave();

private:
    int m_previous = -1;
};

/*
 * Exercises the settings text in both directions: defaults to text, text onto a SolverSettings,
 * and the same through a file. Parsing works on an object that already holds values, so starting
 * from the defaults or from a value set beforehand tells an applied entry from one that was passed
 * over. The file tests work in folders named after the process id and also look at raw bytes and
 * the inode, so they do not rest on the loader alone.
 */
#include "SolverSettings.h"
#include "SettingsKeys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Case {
    const char* what;
    std::string text;
    SolverSettings expected;
};

// Starts from the defaults and applies the change, so a case spells out the fields its text sets
// and expects the others to keep their defaults.
SolverSettings With(std::function<void(SolverSettings&)> change)
{
    SolverSettings s;
    change(s);
    return s;
}

}  // namespace

TEST(Settings, DefaultsAreWrittenAsTheCanonicalGbkLines)
{
    // Compared as one string, so the order of the keys, the blanks round the equals sign, the six
    // decimals of the factor and the line end after the last entry all belong to the format.
    const std::string expected = kSeeds + " = 12\n" + kChildren + " = 36\n" + kTransfer + " = 10\n" + kInit +
                                 " = 800\n" + kFactor + " = 3.600000\n" + kLog + " = TRUE\n";
    EXPECT_EQ(FormatSettingsText(SolverSettings{}), expected);
}

TEST(Settings, ReadingAppliesEachUsableEntry)
{
    // The switch turns off for a word such as no and even for blanks alone, but stays as it was
    // when nothing at all follows the equals sign. In the last case 10000 seeds times 10000
    // children would make 100 million, and both counts stay at their defaults, 12 and 36.
    const Case cases[] = {
        {"true", kLog + " = true\n", With([](SolverSettings& s) { s.pictureLog = true; })},
        {"no switches off", kLog + " = no\n", With([](SolverSettings& s) { s.pictureLog = false; })},
        {"True mixed case", kLog + " = True", With([](SolverSettings& s) { s.pictureLog = true; })},
        {"blanks only switch off", kLog + " =   \n", With([](SolverSettings& s) { s.pictureLog = false; })},
        {"nothing after = keeps", kLog + " =\n", SolverSettings{}},
        {"abc keeps", kSeeds + " = abc\n", SolverSettings{}},
        {"trailing text ignored", kSeeds + " = 20 seeds\n", With([](SolverSettings& s) { s.seedCount = 20; })},
        {"no blank, plus sign", kSeeds + "=  +15\n", With([](SolverSettings& s) { s.seedCount = 15; })},
        {"factor 2", kFactor + " = 2\n", With([](SolverSettings& s) { s.catastropheFactor = 2.0; })},
        {"CR LF line ends", kInit + " = 40\r\n" + kLog + " = FALSE\r\n",
         With([](SolverSettings& s) { s.catastropheInit = 40; s.pictureLog = false; })},
        {"reverse order with junk", kLog + " = FALSE\n\nxx\n" + kFactor + " = 1.5\n" + kInit + " = -3\n" +
                                        kTransfer + " = 4\n" + kChildren + " = 0\n" + kSeeds + " = 2",
         With([](SolverSettings& s) {
             // The entries come in the reverse of the written order and the last has no line end.
             // Zero children and a catastropheInit of -3 are accepted, unlike zero seeds or zero
             // transfer below.
             s.pictureLog = false; s.catastropheFactor = 1.5; s.catastropheInit = -3;
             s.maxTransfer = 4; s.childCount = 0; s.seedCount = 2;
         })},
        {"key without = takes the next =", kSeeds + "\n" + kChildren + " = 5\n",
         With([](SolverSettings& s) { s.seedCount = 5; s.childCount = 5; })},
        {"first occurrence wins", kSeeds + " = 3\n" + kSeeds + " = 4\n", With([](SolverSettings& s) { s.seedCount = 3; })},
        {"UTF-8 keys from an editor", "种子数量 = 7\n图片日志 = FALSE\n",
         With([](SolverSettings& s) { s.seedCount = 7; s.pictureLog = false; })},
        // Values the search cannot run with keep what was there.
        {"zero seeds", kSeeds + " = 0\n", SolverSettings{}},
        {"negative children", kChildren + " = -1\n", SolverSettings{}},
        {"zero transfer", kTransfer + " = 0\n", SolverSettings{}},
        {"overflowing int", kSeeds + " = 99999999999\n", SolverSettings{}},
        {"infinite factor", kFactor + " = inf\n", SolverSettings{}},
        {"nan factor", kFactor + " = nan\n", SolverSettings{}},
        {"population too large", kSeeds + " = 10000\n" + kChildren + " = 10000\n", SolverSettings{}},
    };
    for (const Case& c : cases) {
        // A fresh object per case, since fields without a usable entry are left untouched and
        // would carry values over from the case before.
        SolverSettings s;
        ParseSettingsText(c.text, s);
        EXPECT_EQ(s.seedCount, c.expected.seedCount) << c.what;
        EXPECT_EQ(s.childCount, c.expected.childCount) << c.what;
        EXPECT_EQ(s.maxTransfer, c.expected.maxTransfer) << c.what;
        EXPECT_EQ(s.catastropheInit, c.expected.catastropheInit) << c.what;
        // A nan that got through would fail here, since it compares unequal to everything.
        EXPECT_EQ(s.catastropheFactor, c.expected.catastropheFactor) << c.what;
        EXPECT_EQ(s.pictureLog, c.expected.pictureLog) << c.what;
    }
}

TEST(Settings, KeyIsNotFoundInsideAnotherDoubleByteCharacter)
{
    // "\xB6\xD6" + "\xD6\xD7..." : the key's first byte sits as the second
    // byte of another character, so this is no key; the real one follows.
    const std::string text = "\xB6" + kSeeds + " = 3\n" + kSeeds + " = 9\n";
    SolverSettings s;
    ParseSettingsText(text, s);
    // A plain byte search would match the key at offset 1 and yield 3, and the first occurrence
    // wins, so 9 shows that the reader steps by whole characters.
    EXPECT_EQ(s.seedCount, 9);
}

TEST(Settings, SaveThenLoadRoundTripsAndReplacesTheFile)
{
    const auto dir = std::filesystem::temp_directory_path() / ("tavrio-settings-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "setting.cfg").string();
    SolverSettings written;
    written.seedCount = 5;
    written.catastropheFactor = 2.0;
    written.pictureLog = false;
    ASSERT_TRUE(SaveSettingsFile(path, written));
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_NE(bytes.str().find(kFactor + " = 2.000000\n"), std::string::npos);
    // Starts from 12, 3.6 and TRUE, which differ from the three written values, so a load that did
    // nothing would show.
    SolverSettings read;
    LoadSettingsFile(path, read);
    EXPECT_EQ(read.seedCount, 5);
    EXPECT_EQ(read.catastropheFactor, 2.0);
    EXPECT_FALSE(read.pictureLog);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
    std::filesystem::remove_all(dir);
}

TEST(Settings, SavingWhatTheFileHoldsLeavesItAloneAndAnythingElseReplacesIt)
{
    const auto dir = std::filesystem::temp_directory_path() / ("tavrio-settings-same-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "setting.cfg").string();
    // A new file put in place of the old one gets another inode, so an unchanged number means the
    // path still leads to the same file.
    auto inode = [&] {
        struct stat st {};
        // EXPECT rather than ASSERT, because ASSERT needs a function returning void and this
        // lambda returns the number.
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        return st.st_ino;
    };
    auto contents = [&] {
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    };
    SolverSettings s;
    s.seedCount = 7;
    ASSERT_TRUE(SaveSettingsFile(path, s));
    const std::string text = contents();
    const auto first = inode();
    ASSERT_TRUE(SaveSettingsFile(path, s));
    EXPECT_EQ(inode(), first);  // not replaced
    EXPECT_EQ(contents(), text);
    // A file that differs, even by a byte at the end or a missing last line,
    // is written anew.
    for (const std::string& other : {text + "x", text.substr(0, text.size() - 1), std::string()}) {
        // The temporary stream closes at the end of the statement, so the bytes are on file before
        // the save compares them.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << other;
        ASSERT_TRUE(SaveSettingsFile(path, s));
        EXPECT_EQ(contents(), text) << "over " << other.size() << " bytes";
    }
    s.seedCount = 8;
    ASSERT_TRUE(SaveSettingsFile(path, s));
    SolverSettings read;
    LoadSettingsFile(path, read);
    EXPECT_EQ(read.seedCount, 8);
    std::filesystem::remove_all(dir);
}

TEST(Settings, MissingOrUnwritablePlacesFailSilently)
{
    SolverSettings s;
    // Differs from the default of 12, so a load that reset the object on failure would be noticed.
    s.seedCount = 4;
    LoadSettingsFile("/nonexistent-dir/setting.cfg", s);
    EXPECT_EQ(s.seedCount, 4);
    EXPECT_FALSE(SaveSettingsFile("/nonexistent-dir/setting.cfg", s));
    // On Linux a write to this device fails for lack of space, and the save has to report that as
    // false.
    EXPECT_FALSE(SaveSettingsFile("/dev/full", s));
}

// The window's coordinate import, route export and picture saving, with
// the dialogs answered by the test.
#include "CoordinateFile.h"
#include "MainDlg.h"
#include "Resource.h"
#include "SolverSettings.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <memory>
#include <sstream>

namespace {

// One message box as the window asked for it, kept so that title and text can be compared after it
// was answered.
struct Box {
    QString caption;
    QString text;
};

class CoordinateCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        SolverSettings quiet;
        quiet.pictureLog = false;
        std::ofstream(Local("setting.cfg"), std::ios::binary) << FormatSettingsText(quiet);
        m_dlg = std::make_unique<CMainDlg>(m_dir.path().toStdString() + "/");
        m_dlg->prompts.messageBox = [this](QWidget*, QMessageBox::Icon, const QString& caption, const QString& text,
                                           QMessageBox::StandardButtons) {
            boxes.push_back({caption, text});
            return QMessageBox::Ok;
        };
        // The request is copied before the filter index is overwritten, so lastRequest holds what
        // the window offered and not what the test chose. The index written back plays the user's
        // pick in the filter list.
        m_dlg->prompts.fileDialog = [this](QWidget*, FileDialogRequest& request) {
            lastRequest = request;
            request.filterIndex = answerFilter;
            return answer;
        };
        m_dlg->resize(640, 480);
        m_dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dlg.get()));
    }

    std::string Local(const QString& name) const { return QFile::encodeName(m_dir.filePath(name)).toStdString(); }
    std::string Write(const QString& name, const std::string& text) const
    {
        std::ofstream(Local(name), std::ios::binary) << text;
        return Local(name);
    }
    // Binary mode keeps line ends as they were written. A file that cannot be opened gives an
    // empty string, so comparisons with expected content fail instead of passing unnoticed.
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The answer has to be in place before the trigger, because the dialog callback reads it while
    // the command runs.
    void Import(const QString& name)
    {
        answer = m_dir.filePath(name);
        m_dlg->Action(ID_MAP_IMPORT_COORDINATES)->trigger();
    }
    CTourSolver& Solver() { return m_dlg->Solver(); }

    QTemporaryDir m_dir;
    std::unique_ptr<CMainDlg> m_dlg;
    std::vector<Box> boxes;
    FileDialogRequest lastRequest;
    QString answer;
    // Counts from 1 in the order of the offered filters: 1 is PNG, 2 SVG and 3 PDF.
    int answerFilter = 1;
};

// Latitude comes before longitude here, while the export writes x (longitude) first. The comma
// inside the first name needs no quotes in a semicolon file but does in the comma-separated route.
const std::string kParis = "name;lat;lon\n"
                           "\"Home, sweet\";48.8566;2.3522\n"
                           "Gare;48.8443;2.3744\n"
                           "Louvre;48.8606;2.3376\n"
                           "Tour;48.8584;2.2945\n";

}  // namespace

TEST_F(CoordinateCommandsTest, ImportedPlacesBecomeTheMapAndTheStripEndsInKilometres)
{
    Write("paris.csv", kParis);
    Import("paris.csv");
    EXPECT_TRUE(boxes.empty());
    ASSERT_EQ(Solver().CityCount(), 4);
    ASSERT_TRUE(m_dlg->Coordinates().has_value());
    const SolverView view = Solver().View();
    const std::string status = m_dlg->StatusWords().StatusText(view);
    // Built from the same view with the same function the coordinate tests check by number, so
    // this test is about the window putting it at the end of the strip.
    const std::string suffix = CoordinateStatusSuffix(&*m_dlg->Coordinates(), view.cities, view.bestTour);
    // Guards the subtraction below, which is unsigned and would wrap if the status were shorter
    // than the suffix.
    ASSERT_GE(status.size(), suffix.size());
    EXPECT_EQ(status.substr(status.size() - suffix.size()), suffix);
    EXPECT_EQ(suffix.substr(suffix.size() - 3), " km");

    // An edit of the map ends what the file says about it.
    Solver().AddCity(0.5, 0.5);
    const SolverView edited = Solver().View();
    EXPECT_EQ(m_dlg->StatusWords().StatusText(edited).find(" CSV "), std::string::npos);
}

TEST_F(CoordinateCommandsTest, ARefusedFileSaysLineAndReasonAndLeavesTheMapAsItWas)
{
    // Two cities are placed first, so that a map left alone can be told from one that was cleared.
    Solver().AddCity(0.25, 0.25);
    Solver().AddCity(0.75, 0.5);
    const SolverView before = Solver().View();
    Write("bad.csv", "x,y\n1,2\n3,4x\n");
    Import("bad.csv");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("错误"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("打开地图失败!\n第3行: 不是数字"));
    const SolverView after = Solver().View();
    ASSERT_EQ(after.cities.size(), before.cities.size());
    for (std::size_t i = 0; i < before.cities.size(); ++i)
        EXPECT_EQ(after.cities[i].x, before.cities[i].x);
    EXPECT_FALSE(m_dlg->Coordinates().has_value());
}

TEST_F(CoordinateCommandsTest, TheRouteGivesThePlacesBackAsGivenInTourOrder)
{
    Write("paris.csv", kParis);
    Import("paris.csv");
    ASSERT_TRUE(Solver().ReplaceTour({2, 0, 3, 1}));
    answer = m_dir.filePath("route.csv");
    m_dlg->Action(ID_MAP_EXPORT_ROUTE)->trigger();
    EXPECT_TRUE(boxes.empty());
    // The tour 2, 0, 3, 1 is a cycle and is written from city 0 onward: 0, 3, 1, 2. The first
    // column counts from 1, the second is the place's position in the imported file, from 0.
    EXPECT_EQ(Read(Local("route.csv")), "order,index,name,x,y\n"
                                        "1,0,\"Home, sweet\",2.3522,48.8566\n"
                                        "2,3,Tour,2.2945,48.8584\n"
                                        "3,1,Gare,2.3744,48.8443\n"
                                        "4,2,Louvre,2.3376,48.8606\n");

    // The folder does not exist, so the file cannot be opened for writing.
    answer = m_dir.filePath("missing/route.csv");
    m_dlg->Action(ID_MAP_EXPORT_ROUTE)->trigger();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("错误"));
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("导出路线失败!\n"))) << boxes[0].text.toStdString();
}

TEST_F(CoordinateCommandsTest, SavePictureOffersPngSvgAndPdfAndSaysWhyASaveFailed)
{
    Write("paris.csv", kParis);
    Import("paris.csv");
    // Each row holds the name chosen, the filter picked, the file expected and its first bytes. A
    // name with an extension keeps it; "c" with filter 2 becomes c.svg and "d" with filter 3
    // becomes d.pdf.
    const struct {
        QString name;
        int filter;
        const char* written;
        const char* start;
    } cases[] = {
        {"a.png", 1, "a.png", "\x89PNG"},
        {"b.svg", 1, "b.svg", "<?xml"},
        {"c", 2, "c.svg", "<?xml"},
        {"d", 3, "d.pdf", "%PDF-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        answer = m_dir.filePath(c.name);
        answerFilter = c.filter;
        m_dlg->Action(ID_MAP_SAVE_PICTURE)->trigger();
        EXPECT_EQ(lastRequest.filters,
                  (QStringList{QStringLiteral("PNG (*.png)"), QStringLiteral("SVG (*.svg)"), QStringLiteral("PDF (*.pdf)")}));
        // Searching at position 0 only makes this a test of the file's beginning; a picture that
        // was not written reads as empty and fails it.
        EXPECT_EQ(Read(Local(c.written)).rfind(c.start, 0), 0u);
    }
    EXPECT_TRUE(boxes.empty());

    // The filter is still 3 from the last row, but the name brings its own extension.
    answer = m_dir.filePath("missing/e.svg");
    m_dlg->Action(ID_MAP_SAVE_PICTURE)->trigger();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("错误"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("保存图片失败!\nNo such file or directory"));
}

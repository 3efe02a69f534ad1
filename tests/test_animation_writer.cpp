/*
 * Paints map views off screen, writes them as a GIF or WebP film and decodes the film again to
 * compare pixels, delays and frame counts. A round trip goes from CircleView through Paint to the
 * writer's Begin, AddFrame for each picture and Finish, and only then to Decode, which needs the
 * completed file. Other tests make the output fail, by a full device, a file size limit or
 * unusable arguments, and check both what the writer reports and what remains in the folder. The
 * helpers keep no shared state; the parameterised tests share a fixture that supplies a scratch
 * folder and the suffix.
 */
#include "AnimationWriter.h"
#include "FilmFrames.h"
#include "PixelChecks.h"
#include "Render.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// `cities` cities on a circle, the tour visiting them with a stride.
SolverView CircleView(int cities, int stride)
{
    SolverView view;
    for (int i = 0; i < cities; ++i)
        view.cities.push_back({0.5 + 0.4 * std::cos(6.283185 * i / cities), 0.5 + 0.4 * std::sin(6.283185 * i / cities)});
    // The tour holds each city once when stride and cities have no common factor: 12 cities with
    // stride 5 give 0, 5, 10, 3, 8, 1 and so on.
    for (int i = 0; i < cities; ++i)
        view.bestTour.push_back((i * stride) % cities);
    view.eliteTour = view.bestTour;
    return view;
}

QImage Paint(const SolverView& view, const std::string& status, QSize size, const QImage* background = nullptr)
{
    // QImage does not clear its memory, so the exact comparisons rely on PaintMapView covering the
    // whole picture.
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    PaintMapView(painter, view, status, size.width(), size.height(), background, -1, -1);
    return image;
}

// A picture of many colours, as a photograph under the map would be.
QImage Gradient(QSize size)
{
    // Integer arithmetic throughout: in a 240 x 180 picture, pixel (100, 90) gets red 106, green
    // 127 and blue 9000 % 256 = 40. The product in blue makes neighbours differ, so colours do not
    // form flat areas.
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x * 255 / size.width(), y * 255 / size.height(), (x * y) % 256));
    return image;
}

::testing::AssertionResult SamePixels(const QImage& got, const QImage& want)
{
    // Sizes must agree first, because the loops read both images at the coordinates of the wanted
    // one.
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << "size " << got.width() << "x" << got.height();
    // Stops at the first difference. pixel() includes alpha, so a decoded pixel that is not opaque
    // fails against an RGB32 picture even if its colour is right.
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x)
            if (got.pixel(x, y) != want.pixel(x, y))
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << std::hex
                                                     << got.pixel(x, y) << ", not " << want.pixel(x, y);
    return ::testing::AssertionSuccess();
}

// The mean difference of 4 x 4 block averages, per channel: what a dither
// keeps close.
double BlockError(const QImage& a, const QImage& b)
{
    // Needs an image of at least 4 x 4, or no block is counted and the division has no meaning. A
    // right or bottom rest narrower than 4 pixels is not measured.
    double sum = 0;
    int blocks = 0;
    for (int by = 0; by + 4 <= a.height(); by += 4)
        for (int bx = 0; bx + 4 <= a.width(); bx += 4, ++blocks) {
            int d[3] = {0, 0, 0};
            for (int y = by; y < by + 4; ++y)
                for (int x = bx; x < bx + 4; ++x) {
                    const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                    // The differences keep their sign within a block, so a pixel 8 too bright and
                    // one 8 too dark cancel. Taking absolute values here would punish dithering
                    // itself.
                    d[0] += qRed(p) - qRed(q);
                    d[1] += qGreen(p) - qGreen(q);
                    d[2] += qBlue(p) - qBlue(q);
                }
            // 48 is 16 pixels times 3 channels: if red alone is off by 3 in all 16 pixels, the
            // block adds 48 / 48 = 1.0.
            sum += (std::abs(d[0]) + std::abs(d[1]) + std::abs(d[2])) / 48.0;
        }
    return sum / blocks;
}

bool IsMapColour(QRgb c)
{
    // Only exact matches count, so a pixel blended from a map colour and the background is not
    // taken for drawing.
    for (QRgb m : {kWhite, kBlack, kCity, kRed, kGreen, kElite})
        if (c == m)
            return true;
    return false;
}

// The parameter is the file suffix, which Path appends to the stem: "run" becomes run.gif or
// run.webp. GoogleTest builds a new fixture for each test, so each has its own folder, removed
// with m_dir.
class AnimationWriterTest : public ::testing::TestWithParam<const char*> {
protected:
    QString Path(const char* stem) const { return m_dir.filePath(QString::fromUtf8(stem) + GetParam()); }
    QTemporaryDir m_dir;
};

}  // namespace

TEST_P(AnimationWriterTest, EveryFrameDecodesWithTheViewsExactPixels)
{
    const QSize size(320, 240);
    std::vector<QImage> painted;
    // Strides without a common factor with 23 give four different tours, so no frame should be
    // merged into its predecessor and four must come back.
    for (int stride : {1, 3, 7, 11})
        painted.push_back(Paint(CircleView(23, stride), "第" + std::to_string(stride) + "代", size));

    CAnimationWriter writer;
    const QString path = Path("run");
    ASSERT_TRUE(writer.Begin(QFile::encodeName(path).toStdString(), size, 100));
    for (const QImage& frame : painted)
        ASSERT_TRUE(writer.AddFrame(frame));
    ASSERT_TRUE(writer.Finish());
    EXPECT_FALSE(writer.IsOpen());

    const Decoded d = Decode(path);
    EXPECT_EQ(d.size, size);
    // This has to stop the test on a mismatch, as the loop below indexes the decoded frames by the
    // painted count.
    ASSERT_EQ(d.frames.size(), painted.size());
    for (std::size_t i = 0; i < painted.size(); ++i) {
        EXPECT_TRUE(SamePixels(d.frames[i], painted[i])) << "frame " << i;
        EXPECT_EQ(d.delays[i], 100) << "frame " << i;
    }
}

TEST_P(AnimationWriterTest, AFrameThatShowsNothingNewLengthensTheOneBefore)
{
    const QSize size(200, 150);
    const QImage a = Paint(CircleView(12, 1), "a", size);
    const QImage b = Paint(CircleView(12, 5), "b", size);
    CAnimationWriter writer;
    const QString path = Path("still");
    ASSERT_TRUE(writer.Begin(QFile::encodeName(path).toStdString(), size, 100));
    for (const QImage* frame : {&a, &a, &a, &b})
        ASSERT_TRUE(writer.AddFrame(*frame));
    // The count is of accepted calls, not of stored frames: four were added, though the film holds
    // two.
    EXPECT_EQ(writer.FramesAdded(), 4);
    ASSERT_TRUE(writer.Finish());

    const Decoded d = Decode(path);
    ASSERT_EQ(d.frames.size(), 2u);
    // Three showings of a at 100 each become one frame of 3 * 100 = 300.
    EXPECT_EQ(d.delays[0], 300);
    EXPECT_TRUE(SamePixels(d.frames[0], a));
    EXPECT_TRUE(SamePixels(d.frames[1], b));
}

// With a picture below, every frame brings far more than 256 colours: the
// picture may be reduced, the program's own drawing may not.
TEST_P(AnimationWriterTest, ABackgroundPictureStaysCloseAndTheDrawingOverItExact)
{
    const QSize size(240, 180);
    const QImage picture = Gradient(size);
    SolverView withElite = CircleView(15, 4);
    withElite.running = true;
    withElite.catastropheCount = 1;
    // CircleView makes both tours equal; stride 2 against 4 sets them apart, so the elite tour
    // does not simply coincide with the best one.
    withElite.eliteTour = CircleView(15, 2).bestTour;
    const std::vector<QImage> painted = {Paint(CircleView(15, 1), "一", size, &picture),
                                         Paint(withElite, "二", size, &picture)};
    CAnimationWriter writer;
    const QString path = Path("picture");
    ASSERT_TRUE(writer.Begin(QFile::encodeName(path).toStdString(), size, 100));
    for (const QImage& frame : painted)
        ASSERT_TRUE(writer.AddFrame(frame));
    ASSERT_TRUE(writer.Finish());

    const Decoded d = Decode(path);
    ASSERT_EQ(d.frames.size(), 2u);
    for (std::size_t i = 0; i < painted.size(); ++i) {
        // Judges the picture by block averages, since single pixels may legitimately change when a
        // frame is reduced to fewer colours.
        EXPECT_LT(BlockError(d.frames[i], painted[i]), 4.0) << "frame " << i;
        int drawn = 0;
        // A pixel counts as drawing if it has a map colour and differs from the bare picture
        // there. The second condition leaves out background pixels that merely happen to have such
        // a colour.
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                if (IsMapColour(painted[i].pixel(x, y)) && painted[i].pixel(x, y) != picture.pixel(x, y)) {
                    ++drawn;
                    ASSERT_EQ(d.frames[i].pixel(x, y), painted[i].pixel(x, y)) << "frame " << i << " at " << x << ", " << y;
                }
        // Without a minimum, the exact check above would also pass if no drawn pixel had been
        // found.
        EXPECT_GT(drawn, 200) << "frame " << i;
    }
    if (std::string(GetParam()) == ".webp") {
        EXPECT_TRUE(SamePixels(d.frames[1], painted[1]));  // lossless throughout
    }
}

TEST_P(AnimationWriterTest, AFullDiskFailsTheFileAndLeavesTheDeviceAlone)
{
    // The format comes from the name, so a link gives the device a suffix.
    CAnimationWriter writer;
    const QString link = Path("full");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), link));
    const QSize size(300, 200);
    // Opening /dev/full succeeds; it is writing to it that reports a full disk, so Begin must
    // still return true.
    ASSERT_TRUE(writer.Begin(QFile::encodeName(link).toStdString(), size, 100));
    bool failed = false;
    for (int i = 0; i < 40 && !failed; ++i)
        failed = !writer.AddFrame(Paint(CircleView(30, 1 + 2 * i), std::to_string(i), size));
    if (!failed)
        failed = !writer.Finish();  // WebP writes all at the end
    EXPECT_TRUE(failed);
    EXPECT_TRUE(writer.Failed());
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_FALSE(writer.AddFrame(Paint(CircleView(5, 1), "", size)));
    // Cleaning up after a failure must remove neither the device nor the link that led to it.
    EXPECT_TRUE(QFile::exists(QStringLiteral("/dev/full")));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

TEST_P(AnimationWriterTest, AFileCutOffPartWayIsRemovedAndAnOlderFilmOfItsNameKept)
{
    // A child process whose files may not grow past a limit writes a film
    // that exceeds it, over a missing file and over an older film.
    const QSize size(300, 200);
    // Painted before the fork, so the child only has to write the frames it inherits.
    std::vector<QImage> frames;
    for (int i = 0; i < 40; ++i)
        frames.push_back(Paint(CircleView(30, 1 + 2 * i), std::to_string(i), size));
    const QByteArray older = "an older film";
    for (const bool hadOne : {false, true}) {
        SCOPED_TRACE(hadOne ? "over an older film" : "a new name");
        const QString path = Path(hadOne ? "older" : "new");
        if (hadOne) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(older);
            file.close();
        }
        const std::string target = QFile::encodeName(path).toStdString();
        // Empties the stdio buffers before the fork; otherwise the child would hold a copy of
        // pending output that could appear twice.
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // By default this signal kills the process at the limit. Ignored, it lets the write
            // fail with an error that the writer can report.
            std::signal(SIGXFSZ, SIG_IGN);
            // Soft and hard limit are both 20000 bytes and bind the child alone, so the parent's
            // own files are unaffected.
            struct rlimit limit {20000, 20000};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            CAnimationWriter writer;
            if (!writer.Begin(target, size, 100))
                ::_exit(2);
            bool failed = false;
            for (std::size_t i = 0; i < frames.size() && !failed; ++i)
                failed = !writer.AddFrame(frames[i]);
            // The child leaves through _exit, which runs no destructors: the parent's folder
            // survives, and any removal of partial output must already have happened in AddFrame
            // or Finish. Exit code 0 means the failure was seen, 1 that it was not, 2 that Begin
            // failed.
            if (!failed)
                failed = !writer.Finish();
            ::_exit(failed && writer.Failed() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The exit code has meaning only after a normal exit, not if a signal ended the child.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the writer did not see the failure";
        // Nothing part-written is left, under any name.
        const QStringList left = QDir(m_dir.path()).entryList(QDir::Files);
        if (hadOne) {
            EXPECT_EQ(left.join(' ').toStdString(), QFileInfo(path).fileName().toStdString());
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), older);
            QFile::remove(path);
        } else {
            EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
        }
    }
}

TEST_P(AnimationWriterTest, AFinishedFilmReplacesAnOlderOneAndKeepsItsPermissionsAndLinks)
{
    const QSize size(60, 40);
    const QString path = Path("film");
    const QString link = Path("link");
    {
        // The inner scope closes the file, so its text is on disk before the film replaces it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("an older film");
    }
    const std::string target = QFile::encodeName(path).toStdString();
    // 0640 differs from the 0644 a new file gets under the common umask 022, so keeping it cannot
    // be mistaken for a default.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_TRUE(QFile::link(path, link));
    CAnimationWriter writer;
    ASSERT_TRUE(writer.Begin(QFile::encodeName(link).toStdString(), size, 100));
    ASSERT_TRUE(writer.AddFrame(Paint(CircleView(8, 3), "", size)));
    ASSERT_TRUE(writer.Finish());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(Decode(path).frames.size(), 1u);
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The mask drops the file type bits: a regular file's 0100640 becomes 0640.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // The two names are the film and the link; a third would be a leftover.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::System).size(), 2);
}

// The name generator skips the dot, as GoogleTest allows only letters, digits and underscores in
// test names: ".gif" gives "gif".
INSTANTIATE_TEST_SUITE_P(Formats, AnimationWriterTest, ::testing::Values(".gif", ".webp"),
                         [](const auto& info) { return std::string(info.param + 1); });

TEST(AnimationWriter, RefusesWhatItCannotWrite)
{
    QTemporaryDir dir;
    const std::string base = QFile::encodeName(dir.path()).toStdString();
    // GIF stores width and height in 16 bits, so 65535 is the largest side and 70000 must be
    // refused.
    const struct {
        const char* what;
        std::string path;
        QSize size;
    } cases[] = {
        {"no known extension", base + "/run.png", QSize(10, 10)},
        {"no extension", base + "/run", QSize(10, 10)},
        {"missing folder", base + "/no/such/run.gif", QSize(10, 10)},
        {"a folder", base, QSize(10, 10)},
        {"empty size", base + "/run.gif", QSize(0, 10)},
        {"too wide for a GIF", base + "/wide.gif", QSize(70000, 1)},
    };
    for (const auto& c : cases) {
        // A new writer for each case keeps one refusal from causing the next.
        CAnimationWriter writer;
        EXPECT_FALSE(writer.Begin(c.path, c.size, 100)) << c.what;
        EXPECT_TRUE(writer.Failed()) << c.what;
        EXPECT_FALSE(writer.AddFrame(QImage(10, 10, QImage::Format_RGB32))) << c.what;
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 0);
    EXPECT_EQ(CAnimationWriter::FormatOf("A.GIF"), CAnimationWriter::Format::Gif);
    EXPECT_EQ(CAnimationWriter::FormatOf("a.WebP"), CAnimationWriter::Format::Webp);
}

TEST(AnimationWriter, AFrameOfAnotherSizeLiesTopLeftOnWhite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("small.gif");
    QImage frame(20, 10, QImage::Format_RGB32);
    // This colour has to equal kCity, which the decoded corner is compared with below.
    frame.fill(qRgb(0, 0, 168));
    CAnimationWriter writer;
    ASSERT_TRUE(writer.Begin(QFile::encodeName(path).toStdString(), QSize(30, 30), 100));
    ASSERT_TRUE(writer.AddFrame(frame));
    ASSERT_TRUE(writer.Finish());
    const Decoded d = Decode(path);
    ASSERT_EQ(d.frames.size(), 1u);
    // Pixel (19, 9) is the last corner of the 20 x 10 frame; (20, 9) and (0, 10) lie just outside
    // it, to the right and below.
    EXPECT_EQ(d.frames[0].pixel(19, 9), kCity);
    EXPECT_EQ(d.frames[0].pixel(20, 9), kWhite);
    EXPECT_EQ(d.frames[0].pixel(0, 10), kWhite);
}

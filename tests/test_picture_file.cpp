// The map view as PNG, SVG and PDF files, drawn by the one painting code.
#include "PictureFile.h"
#include "Render.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace {

// Size of the whole picture. The bottom 20 rows hold the status strip, so the map itself is 880 x
// 640.
constexpr int kW = 880;
constexpr int kH = 660;

// A square tour, so its edges run along pixel rows and columns.
SolverView SquareView()
{
    SolverView view;
    view.cities = {{0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}, {0.25, 0.75}, {0.5, 0.25}};
    // City 4 lies halfway along the top edge, so the tour visits it between 0 and 1 and the
    // outline stays a square.
    view.bestTour = {0, 4, 1, 2, 3};
    view.eliteTour = view.bestTour;
    return view;
}

const std::string kStatus = "005 cities length 2.000000 CSV 12.34 km";

// What ReadSvg gathers from one picture: pathData holds the last path only, which is enough
// because the test requires exactly one, while text joins the contents of the text elements.
struct SvgContent {
    int paths = 0;
    QString pathData;
    QString text;
};

// Walks the XML once. A syntax error also ends the loop, and only then is error filled in, so
// callers check it before using the content.
SvgContent ReadSvg(const QByteArray& bytes, QString& error)
{
    SvgContent content;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("path")) {
            ++content.paths;
            content.pathData = xml.attributes().value(QLatin1String("d")).toString();
        }
        if (xml.isStartElement() && xml.name() == QLatin1String("text"))
            content.text += xml.readElementText();
    }
    if (xml.hasError())
        error = xml.errorString();
    return content;
}

}  // namespace

// The case of the ending does not matter, but the dot does: a bare "svg" is a name without an
// ending.
TEST(PictureFile, FormatComesFromTheNamesEnding)
{
    EXPECT_EQ(PictureFormatOf("a/b.PNG"), PictureFormat::Png);
    EXPECT_EQ(PictureFormatOf("b.svg"), PictureFormat::Svg);
    EXPECT_EQ(PictureFormatOf("c.Pdf"), PictureFormat::Pdf);
    EXPECT_FALSE(PictureFormatOf("d.jpg"));
    EXPECT_FALSE(PictureFormatOf("svg"));
}

TEST(PictureFile, SvgIsXmlWithOnePathThroughEveryCityAndTheStatusAsText)
{
    const SolverView view = SquareView();
    const QByteArray svg = MapPictureBytes(PictureFormat::Svg, view, kStatus, kW, kH);
    QString error;
    const SvgContent content = ReadSvg(svg, error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(content.paths, 1);
    // One vertex per city; a closing return to the first is no new vertex.
    QList<QPointF> points;
    // Picks out the x,y pairs and passes over the command letters between them. Curves would bring
    // control points as extra pairs and so fail the count below.
    static const QRegularExpression pair(QStringLiteral("(-?[0-9.]+),(-?[0-9.]+)"));
    for (auto it = pair.globalMatch(content.pathData); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        points.append(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()));
    }
    // A closed path may repeat its start; without this step 5 cities would count as 6 points.
    if (points.size() > 1 && points.first() == points.last())
        points.removeLast();
    ASSERT_EQ(points.size(), static_cast<qsizetype>(view.cities.size())) << content.pathData.toStdString();
    // In tour order, through the pixel centres of the cities.
    const QSize map(kW, kH - 20);
    for (std::size_t k = 0; k < view.bestTour.size(); ++k) {
        const CityPos& c = view.cities[static_cast<std::size_t>(view.bestTour[k])];
        // Coordinates are cut to whole pixels and moved by 0.5 to the pixel's centre: city 0 at
        // 0.25, 0.25 gives 220.5, 160.5.
        EXPECT_EQ(points[static_cast<qsizetype>(k)],
                  QPointF(static_cast<int>(map.width() * c.x) + 0.5, static_cast<int>(map.height() * c.y) + 0.5));
    }
    EXPECT_EQ(content.text.trimmed(), QString::fromStdString(kStatus));
}

TEST(PictureFile, RasterisedSvgMatchesThePngWhereItMatters)
{
    const SolverView view = SquareView();
    QImage png;
    ASSERT_TRUE(png.loadFromData(MapPictureBytes(PictureFormat::Png, view, kStatus, kW, kH), "PNG"));
    ASSERT_EQ(png.size(), QSize(kW, kH));
    QSvgRenderer renderer(MapPictureBytes(PictureFormat::Svg, view, kStatus, kW, kH));
    ASSERT_TRUE(renderer.isValid());
    QImage svg(kW, kH, QImage::Format_RGB32);
    // The SVG has to paint its own background: magenta left showing would differ widely from the
    // PNG.
    svg.fill(Qt::magenta);
    {
        // The inner block ends the painter before pixels are read from the image.
        QPainter painter(&svg);
        renderer.render(&painter);
    }
    const int mapH = kH - 20;
    const QPoint probes[] = {
        {kW / 4, mapH / 4},                  // a city
        {kW * 3 / 4, mapH * 3 / 4},          // another
        {kW * 5 / 8, mapH / 4},              // the top edge, between two cities
        {kW / 4, mapH / 2},                  // the left edge
        {kW / 2, mapH / 2},                  // inside the square: nothing
        {5, 5},                              // the corner: nothing
        {kW / 2, kH - 19},                   // the strip's top line
    };
    for (const QPoint& p : probes) {
        SCOPED_TRACE(testing::Message() << p.x() << "," << p.y());
        const QColor a = png.pixelColor(p);
        const QColor b = svg.pixelColor(p);
        // The three channel differences together may reach 60 of a possible 765, which leaves room
        // for edges smoothed differently but not for black against white.
        EXPECT_LE(std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()), 60)
            << a.name().toStdString() << " vs " << b.name().toStdString();
    }
    // The probes are not all alike: the tour, a city and the blank canvas.
    EXPECT_EQ(png.pixelColor(kW * 5 / 8, mapH / 4), QColor(Qt::black));
    EXPECT_EQ(png.pixelColor(kW / 4, mapH / 4), QColor(0, 0, 168));
    EXPECT_EQ(png.pixelColor(kW / 2, mapH / 2), QColor(Qt::white));
}

TEST(PictureFile, PdfIsOnePageOfTheViewsSize)
{
    const QByteArray pdf = MapPictureBytes(PictureFormat::Pdf, SquareView(), kStatus, kW, kH);
    ASSERT_TRUE(pdf.startsWith("%PDF-1.")) << pdf.left(16).toStdString();
    EXPECT_TRUE(pdf.trimmed().endsWith("%%EOF"));
    const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    if (pdfinfo.isEmpty())
        GTEST_SKIP() << "pdfinfo is not installed: the header alone was checked";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::string error;
    const QString path = dir.filePath(QStringLiteral("view.pdf"));
    ASSERT_TRUE(SavePictureBytes(QFile::encodeName(path).toStdString(), pdf, error)) << error;
    QProcess info;
    info.start(pdfinfo, {path});
    ASSERT_TRUE(info.waitForFinished(30000));
    ASSERT_EQ(info.exitCode(), 0) << info.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << out.toStdString();
    // One pixel becomes one point, so 880 x 660 pixels give a page of 880 x 660 pts.
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("Page size:\\s+880 x 660 pts")))) << out.toStdString();
}

// Two ways to fail: a folder that does not exist, reported in the system's words, and empty bytes,
// refused although the folder is there. Neither may leave a file behind.
TEST(PictureFile, ASaveThatFailsSaysWhyAndLeavesNoFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::string error;
    const std::string missing = QFile::encodeName(dir.filePath(QStringLiteral("no/such.svg"))).toStdString();
    EXPECT_FALSE(SavePictureBytes(missing, QByteArray("<svg/>"), error));
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_FALSE(SavePictureBytes(QFile::encodeName(dir.filePath(QStringLiteral("a.svg"))).toStdString(), QByteArray(),
                                  error));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

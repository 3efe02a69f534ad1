/*
 * Saves numbered BMP snapshots of a running solver and pauses when the disk runs short of room.
 * InstallPictureLog hangs a hook on the solver; a call checks the room, claims a number by
 * creating empty files, and has SavePictureLog write the pictures over them. The claim is made in
 * the current directory and the pictures are saved under relative names, so the directory must not
 * change in between.
 */
#include "PaintTools.h"
#include "Render.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

constexpr int kLogWidth = kSnapshotWidth;
constexpr int kLogHeight = kSnapshotHeight;

void Save(const QImage& image, const char* prefix, int number)
{
    // A failed save is ignored: the search goes on either way.
    image.save(SnapshotFileName(QString::fromUtf8(prefix), number), "BMP");
}

void SaveChart(QPainter& painter, QImage& canvas, const TrendSnapshot& series, const ChartStyle& style,
               const char* prefix, int number)
{
    // The pictures of one call share the canvas, so the previous one is wiped first.
    const QRect rect(0, 0, kLogWidth, kLogHeight);
    painter.fillRect(rect, Qt::white);
    DrawStyledChart(painter, series, rect, style);
    Save(canvas, prefix, number);
}

}  // namespace

QString SnapshotFileName(const QString& prefix, long long number)
{
    return prefix + QString::asprintf("%03lld.bmp", number);
}

void SavePictureLog(CTourSolver& solver, int number)
{
    // Fonts need the application's font database.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return;

    QImage canvas(kLogWidth, kLogHeight, QImage::Format_RGB32);
    if (canvas.isNull())
        return;
    QPainter painter(&canvas);
    // PaintMapView prepares the painter too but restores it at its end, so the charts start from
    // the state set here.
    PrepareCanvas(painter);

    // Called by the worker between two reports: the view and the series
    // show the same generation.
    const SolverView view = solver.View();
    PaintMapView(painter, view, FormatStatusLine(view), kLogWidth, kLogHeight, nullptr, -1, -1);
    Save(canvas, kMapSnapshotName, number);

    TrendSnapshot best, average;
    solver.ReadSeries(best, average);
    // Each chart is labelled as its file is named.
    best.name = kBestSnapshotName;
    average.name = kAverageSnapshotName;
    // The hook picks its prefixes by the same test, so the files claimed are the files written;
    // keep the two in step.
    if (solver.HasSeries()) {
        SaveChart(painter, canvas, average, kAverageChartStyle, kAverageSnapshotName, number);
        SaveChart(painter, canvas, best, kBestChartStyle, kBestSnapshotName, number);
    }
}

int FirstFreeSnapshotNumber(const QString& dir)
{
    static const QRegularExpression name(QStringLiteral("^(%1|%2|%3)(\\d+)\\.bmp$")
                                             .arg(QString::fromUtf8(kMapSnapshotName),
                                                  QString::fromUtf8(kAverageSnapshotName),
                                                  QString::fromUtf8(kBestSnapshotName)));
    // Starting at -1 makes a folder without snapshots give 0. Files numbered 004 and 011 give 12;
    // the gap between them is not filled.
    long long highest = -1;
    for (const QString& file : QDir(dir).entryList(QDir::Files)) {
        const QRegularExpressionMatch match = name.match(file);
        if (match.hasMatch())
            highest = std::max(highest, match.captured(2).toLongLong());
    }
    return static_cast<int>(std::min<long long>(highest + 1, 1000000000));
}

std::optional<DiskRoom> DiskRoomOf(const std::string& dir)
{
    struct statvfs fs;
    if (::statvfs(dir.c_str(), &fs) != 0)
        return std::nullopt;
    DiskRoom room;
    // f_bavail leaves out the blocks reserved for the superuser. Widening before the
    // multiplication keeps the product in 64 bits.
    room.free = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
    room.total = static_cast<uint64_t>(fs.f_blocks) * fs.f_frsize;
    return room;
}

bool EnoughRoomForSnapshots(const DiskRoom& room)
{
    constexpr uint64_t kGiB = uint64_t(1) << 30;
    // Both limits must hold: of 100 GiB in total 5 must be free, while of 10 GiB a twentieth is
    // only half a GiB and the 1 GiB floor decides.
    return room.free >= kGiB && room.free >= room.total / 20;
}

int ClaimSnapshotNumber(const QString& dir, int from, const QStringList& prefixes)
{
    for (long long number = std::max(from, 0); number <= 1000000000; ++number) {
        // Holds only the files this attempt made, so undoing a partial claim cannot delete another
        // run's pictures.
        std::vector<QByteArray> created;
        bool taken = false;
        for (const QString& prefix : prefixes) {
            const QByteArray path = QFile::encodeName(QDir(dir).filePath(SnapshotFileName(prefix, number)));
            // O_EXCL makes testing and creating one step, so two runs cannot both claim the same
            // file.
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0) {
                taken = errno == EEXIST;
                break;
            }
            ::close(fd);
            created.push_back(path);
        }
        if (created.size() == static_cast<std::size_t>(prefixes.size()))
            return static_cast<int>(number);
        // Another run has this number, or the folder takes nothing.
        for (const QByteArray& path : created)
            ::unlink(path.constData());
        // Only a file that already exists is a reason to try the next number; another error, such
        // as a missing permission, ends the search.
        if (!taken)
            return -1;
    }
    return -1;
}

void InstallPictureLog(CTourSolver& solver, PictureLogOptions options)
{
    // The loop numbers a run's catastrophes from 0; a run starting where an
    // earlier one left snapshots goes on after them.
    struct RunState {
        int next = 0;
        bool paused = false;
    };
    auto state = std::make_shared<RunState>();
    solver.pictureLogHook = [state, options](CTourSolver& s, int32_t catastrophe) {
        const QString dir = QDir::currentPath();
        if (catastrophe == 0) {
            state->next = FirstFreeSnapshotNumber(dir);
            state->paused = false;
        }
        // A pause lasts until catastrophe 0 of a later run resets it, so onPaused is called at
        // most once a run.
        if (state->paused)
            return;
        const std::optional<DiskRoom> room = options.diskRoom(QFile::encodeName(dir).toStdString());
        if (room && !EnoughRoomForSnapshots(*room)) {
            state->paused = true;
            if (options.onPaused)
                options.onPaused();
            return;
        }
        QStringList prefixes{QString::fromUtf8(kMapSnapshotName)};
        if (s.HasSeries())
            prefixes << QString::fromUtf8(kAverageSnapshotName) << QString::fromUtf8(kBestSnapshotName);
        const int number = ClaimSnapshotNumber(dir, state->next, prefixes);
        if (number < 0)
            return;
        // If another run holds 12 and 13 was claimed here, the next search starts at 14.
        state->next = number + 1;
        SavePictureLog(s, number);
    };
}

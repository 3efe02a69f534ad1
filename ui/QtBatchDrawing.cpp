/*
 * Gives the batch mode its pictures and films without a display. Prepare starts the Qt application
 * that drawing text needs, so it must come before the first picture or film frame is drawn. A film
 * goes from BeginFilm, which opens the writer and hooks a recorder to the solver, to FinishFilm,
 * which closes it through that recorder. Failures come back as text for the caller to report.
 */
#include "QtBatchDrawing.h"

#include "AnimationWriter.h"
#include "PictureFile.h"
#include "Render.h"
#include "RunRecorder.h"
#include "TourSolver.h"

#include <QGuiApplication>
#include <QtGlobal>

#include <clocale>
#include <cstdio>

namespace {

// Only real errors reach stderr; Qt's notes about the environment (no
// XDG_RUNTIME_DIR under cron, fonts) are no concern of a script's.
void BatchMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "tavrio: %s\n", message.toLocal8Bit().constData());
}

class CQtBatchDrawing final : public CBatchDrawing {
public:
    // Installed before the application exists, so that messages from Qt's own start-up are
    // filtered as well.
    CQtBatchDrawing() { qInstallMessageHandler(BatchMessages); }

    bool BeginFilm(const std::string& path, long long every, CTourSolver& solver, std::function<void()> onFailure,
                   std::string& problem) override
    {
        // Each frame is shown for 100 ms. The recorder is made only once the writer has opened, so
        // a failed start leaves m_recorder null and the solver untouched.
        if (!m_film.Begin(path, QSize(kSnapshotWidth, kSnapshotHeight), 100)) {
            problem = m_film.Problem();
            return false;
        }
        m_recorder = std::make_unique<CRunRecorder>(m_film, every, std::move(onFailure));
        m_recorder->Install(solver);
        return true;
    }

    std::string FilmProblem() const override { return m_film.Problem(); }

    // Without a recorder there is nothing to finish, which counts as success; the caller need not
    // know whether a film was begun.
    bool FinishFilm(CTourSolver& solver) override { return m_recorder == nullptr || m_recorder->Finish(solver); }

    // Snapshots and films need fonts, hence an application, but never a
    // display.
    void Prepare(int& argc, char** argv, CTourSolver& solver, bool pictureLog) override
    {
        // The platform is chosen while QGuiApplication is constructed, so the variable must be set
        // first. The application keeps references to argc and argv, which must therefore outlive
        // it.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        m_gui = std::make_unique<QGuiApplication>(argc, argv);
        // On Unix the application's constructor adopts the user's locale. Setting the numeric part
        // back afterwards keeps the point as decimal sign in printf-style output and parsing.
        std::setlocale(LC_NUMERIC, "C");
        if (pictureLog)
            InstallPictureLog(solver, {DiskRoomOf, [] {
                                           std::fputs("tavrio: the disk is nearly full (less than 1 GiB or 5% "
                                                      "free): the picture log pauses for the rest of the run\n",
                                                      stderr);
                                       }});
    }

    bool SavePicture(const std::string& path, const SolverView& view, const std::string& statusLine,
                     std::string& reason) override
    {
        // Requires a path for which PictureFormatOf finds a format.
        const QByteArray bytes =
            MapPictureBytes(*PictureFormatOf(path), view, statusLine, kSnapshotWidth, kSnapshotHeight);
        return SavePictureBytes(path, bytes, reason);
    }

private:
    // Made just before the run; it outlives everything that draws.
    std::unique_ptr<QGuiApplication> m_gui;
    CAnimationWriter m_film;
    // Declared after m_film, so it is destroyed first: it works on that writer.
    std::unique_ptr<CRunRecorder> m_recorder;
};

}  // namespace

std::unique_ptr<CBatchDrawing> MakeQtBatchDrawing()
{
    return std::make_unique<CQtBatchDrawing>();
}

#pragma once
#include "CoordinateFile.h"
#include "MapBound.h"
#include "TourSolver.h"
#include "TsplibInstance.h"

#include <QCoreApplication>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

// The words of the window's status strip and title, in the window's
// language: the solver's figures with the same values, widths and order as
// its own lines, only the words around them translated, and the suffixes of
// what the map was imported from and of its bound. Each suffix speaks only
// while the map still holds exactly the cities it belongs to.
class CStatusWords {
    Q_DECLARE_TR_FUNCTIONS(CStatusWords)
public:
    // The window's facts, read at each call.
    CStatusWords(const CTourSolver& solver, const std::optional<TsplibInstance>& tsplib,
                 const std::optional<CoordinateSet>& coordinates, const std::optional<MapBound>& bound)
        : m_solver(solver), m_tsplib(tsplib), m_coordinates(coordinates), m_bound(bound)
    {
    }

    // The status strip's text: the status line and the suffixes.
    std::string StatusText(const SolverView& view) const;
    // The status line alone, of the solver's cities or of `cityCount`.
    QString StatusLine(const SolverView& view) const;
    static QString StatusLine(const SolverView& view, int32_t cityCount);
    // The status text of a long run on the largest random map (or a larger
    // one of `cityCount` cities): what the window's first size makes room for.
    static std::string LongRunStatusText(int cityCount = 0);
    // The widest the strip gets on the current map: a long run's line with
    // every suffix, at its widest right after an import or a bound, since
    // the search and the tour methods only shorten the gaps.
    std::string WidestStatusText(const SolverView& view) const;
    // The suffix of the bound and the tour shown; empty without a bound of
    // this map.
    std::string BoundSuffix(const SolverView& view) const;

    // The title of a running search, marked while it is paused.
    static QString TitleText(const SolverView& view);
    static QString PausedTitle(const QString& title);
    // The title of the iterated Lin–Kernighan search while it runs.
    static QString IteratedTitle(long long kicks, qint64 elapsedMs);
    // The title once a run has been stopped.
    static QString StoppedTitle();

private:
    const CTourSolver& m_solver;
    const std::optional<TsplibInstance>& m_tsplib;
    const std::optional<CoordinateSet>& m_coordinates;
    const std::optional<MapBound>& m_bound;
};

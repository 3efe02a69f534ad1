#pragma once
#include "AnimationWriter.h"

#include <QCoreApplication>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

// The film of the map view: a frame at every refresh of the window, at the
// size the view had when the film began. A film that cannot be written ends
// at once, and the user is told why.
class CMapRecording {
    Q_DECLARE_TR_FUNCTIONS(CMapRecording)
public:
    // `render` paints the map view at a size; `showError` tells the user;
    // `onEnded` is called whenever a film ends, finished or failed.
    CMapRecording(std::function<QImage(QSize)> render, std::function<void(const QString&)> showError,
                  std::function<void()> onEnded);

    // The save dialog's filters, and the file a choice in it names: the
    // chosen filter's extension is added where the name has neither.
    static QStringList Filters();
    static QString FilmPath(const QString& chosen, int filterIndex);

    bool IsOpen() const { return m_writer.IsOpen(); }
    // Starts a film at `path` of frames of `size`, each shown `frameMs`;
    // false, the user told, when it cannot be written.
    bool Begin(const QString& path, QSize size, int frameMs);
    // Adds the view as it is now.
    void Frame();
    // Finishes the film, if one is being made.
    void End();

private:
    void Failed();

    std::function<QImage(QSize)> m_render;
    std::function<void(const QString&)> m_showError;
    std::function<void()> m_onEnded;
    CAnimationWriter m_writer;
};

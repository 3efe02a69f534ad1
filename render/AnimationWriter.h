#pragma once
#include "FileKinds.h"

#include <QImage>
#include <QSize>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

class CFrameEncoder;

// Writes an animation, GIF or WebP by the file's extension, one frame at a
// time: each frame is encoded when it comes, so no list of pictures grows
// with the length of the film. A GIF is streamed to the file; a WebP file is
// written whole by Finish, its encoder holding the frames encoded so far
// (bounded by the size of the file).
//
// The film is written to a temporary file beside its name and takes the
// name when finished, so that a failure keeps an older film of that name. A
// device or a pipe named as the file is written directly. Any failure (the
// file cannot be created, a write fails, the encoder runs out of memory)
// closes and removes what was written (never a device); the writer then
// stays failed until the next Begin. A frame that shows nothing new lengthens the frame
// before it instead of adding one.
class CAnimationWriter {
public:
    using Format = AnimationFormat;

    CAnimationWriter();
    ~CAnimationWriter();  // an unfinished file is finished
    CAnimationWriter(const CAnimationWriter&) = delete;
    CAnimationWriter& operator=(const CAnimationWriter&) = delete;

    // The format a path asks for by its extension (".gif", ".webp", any case).
    static std::optional<Format> FormatOf(const std::string& path);

    // Starts a film for `path` (which Finish replaces) for frames of `size`,
    // each shown for `frameDelayMs`. False when the path has neither
    // extension, the size is empty, or the file cannot be created.
    bool Begin(const std::string& path, QSize size, int frameDelayMs);
    // Encodes one frame; a frame of another size is laid on a white canvas
    // of the animation's size at its top-left corner. False, and the file
    // removed, when the frame is null or could not be encoded or written;
    // false also when nothing is being written.
    bool AddFrame(const QImage& frame);
    // Completes the file. False when it could not be completed (it is then
    // removed) or nothing was being written.
    bool Finish();

    bool IsOpen() const { return m_encoder != nullptr; }
    bool Failed() const { return m_failed; }
    // Once failed: what went wrong, in English ("No space left on device").
    const std::string& Problem() const { return m_problem; }
    // The system's reason (an errno value) for that failure; 0 when it was
    // none of the system's (an encoder's own, an empty frame).
    int LastError() const { return m_error; }
    QSize Size() const { return m_size; }
    // Frames handed to AddFrame since Begin.
    long long FramesAdded() const { return m_frames; }

private:
    bool Open(const std::string& path);
    // The reason is `problem`, else the encoder's, else errno's.
    void Fail(std::string problem = {});
    // Keeps the first reason: `problem`, else `error`'s text.
    void SetProblem(std::string problem, int error);

    std::unique_ptr<CFrameEncoder> m_encoder;
    std::FILE* m_file = nullptr;
    // The temporary file being written, removed on failure, and the name it
    // takes when finished; both empty when the file is written in place.
    std::string m_path;
    std::string m_target;
    QSize m_size;
    int m_delayMs = 100;
    long long m_frames = 0;
    bool m_failed = false;
    std::string m_problem;
    int m_error = 0;
};

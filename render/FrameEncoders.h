#pragma once
// The two formats behind CAnimationWriter.
#include <QImage>

#include <cstdio>
#include <memory>
#include <string>

class CFrameEncoder {
public:
    virtual ~CFrameEncoder() = default;
    // `frame` is Format_RGB32 of the encoder's size. False on any failure.
    virtual bool Add(const QImage& frame, int delayMs) = 0;
    // Writes whatever is still to be written. False on any failure.
    virtual bool Finish() = 0;
    // After a failure that was not the file's: what the encoder reported.
    virtual std::string Problem() const { return {}; }
};

// Both write into `file`, which stays the caller's; null when the encoder
// cannot be set up.
std::unique_ptr<CFrameEncoder> MakeGifEncoder(std::FILE* file, int width, int height);
std::unique_ptr<CFrameEncoder> MakeWebpEncoder(std::FILE* file, int width, int height);

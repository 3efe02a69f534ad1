// Animated lossless WebP through libwebp's animation encoder. The encoder
// keeps each frame encoded (it finds the changed rectangle itself and merges
// a frame that shows nothing new into the one before) until Finish assembles
// the file, so what it holds grows with the file, not with raw frames.
#include "FrameEncoders.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <cstring>
#include <string>

namespace {

// Lossless effort: the fastest level keeps a large view within the refresh.
constexpr int kLosslessLevel = 0;

class CWebpEncoder : public CFrameEncoder {
public:
    CWebpEncoder(std::FILE* file, int width, int height) : m_file(file), m_width(width), m_height(height) {}
    ~CWebpEncoder() override
    {
        if (m_encoder != nullptr)
            WebPAnimEncoderDelete(m_encoder);
    }

    bool Open()
    {
        WebPAnimEncoderOptions options;
        if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&m_config) ||
            !WebPConfigLosslessPreset(&m_config, kLosslessLevel))
            return false;
        options.anim_params.loop_count = 0;
        options.anim_params.bgcolor = 0xffffffffu;
        // No key frames past the first: nobody seeks in these films, and
        // each one would be a whole picture.
        options.kmax = 0;
        options.allow_mixed = 0;
        options.minimize_size = 0;
        m_config.exact = 1;
        m_encoder = WebPAnimEncoderNew(m_width, m_height, &options);
        return m_encoder != nullptr;
    }

    bool Add(const QImage& frame, int delayMs) override
    {
        WebPPicture picture;
        if (!WebPPictureInit(&picture))
            return false;
        picture.use_argb = 1;
        picture.width = m_width;
        picture.height = m_height;
        if (!WebPPictureAlloc(&picture))
            return false;
        // Both hold native 0xAARRGGBB words; RGB32's alpha is opaque.
        for (int y = 0; y < m_height; ++y)
            std::memcpy(picture.argb + static_cast<std::ptrdiff_t>(y) * picture.argb_stride, frame.constScanLine(y),
                        sizeof(uint32_t) * static_cast<std::size_t>(m_width));
        const bool added = WebPAnimEncoderAdd(m_encoder, &picture, m_timestamp, &m_config) != 0;
        if (!added)
            m_problem = EncoderError();
        WebPPictureFree(&picture);
        m_timestamp += delayMs;
        return added;
    }

    bool Finish() override
    {
        if (m_encoder == nullptr)
            return false;
        if (!WebPAnimEncoderAdd(m_encoder, nullptr, m_timestamp, nullptr)) {
            m_problem = EncoderError();
            return false;
        }
        WebPData data;
        WebPDataInit(&data);
        const bool assembled = WebPAnimEncoderAssemble(m_encoder, &data) != 0;
        if (!assembled)
            m_problem = EncoderError();
        WebPAnimEncoderDelete(m_encoder);
        m_encoder = nullptr;
        const bool written = assembled && std::fwrite(data.bytes, 1, data.size, m_file) == data.size;
        WebPDataClear(&data);
        return written;
    }

    std::string Problem() const override { return m_problem; }

private:
    std::string EncoderError() const
    {
        const char* error = WebPAnimEncoderGetError(m_encoder);
        return std::string("the WebP encoder failed") + (error != nullptr && *error != '\0' ? ": " + std::string(error) : "");
    }

    std::string m_problem;
    std::FILE* m_file;
    int m_width;
    int m_height;
    WebPAnimEncoder* m_encoder = nullptr;
    WebPConfig m_config;
    int m_timestamp = 0;
};

}  // namespace

std::unique_ptr<CFrameEncoder> MakeWebpEncoder(std::FILE* file, int width, int height)
{
    if (width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION)
        return nullptr;
    auto encoder = std::make_unique<CWebpEncoder>(file, width, height);
    if (!encoder->Open())
        return nullptr;
    return encoder;
}

// Animated GIF through giflib. Each frame covers only the rectangle that
// changed since the frame before; inside it, pixels that did not change are
// transparent, so the picture below shows through. Its own colour table holds
// the exact colours of the changed pixels when there are at most 255 of them
// (the map view's drawing has a handful); only a background picture brings
// more, and then the changed pixels are reduced to a 6 x 7 x 6 cube with an
// ordered dither, which gives a pixel the same index in every frame. The
// cube holds black, white, red and green; the map's two other colours get
// entries of their own, so the drawing stays exact over a picture too.
#include "FrameEncoders.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int kTransparent = 0;
constexpr int kMaxExact = 255;
constexpr int kMaxDelayCs = 65535;

// The changed pixels' colours and their indices (1 ..), in a small open
// hash table; full once a 256th colour would be needed.
class CExactPalette {
public:
    void Clear()
    {
        m_keys.fill(kEmpty);
        m_colours.clear();
        m_lastColour = kEmpty;
    }
    // The colour's index, 0 when the table is full.
    int IndexOf(QRgb colour)
    {
        colour &= 0xffffffu;
        if (colour == m_lastColour)
            return m_lastIndex;
        uint32_t slot = (colour * 2654435761u) >> (32 - kBits);
        while (m_keys[slot] != kEmpty) {
            if (m_keys[slot] == colour)
                return Remember(colour, m_indices[slot]);
            slot = (slot + 1) & (kSlots - 1);
        }
        if (static_cast<int>(m_colours.size()) >= kMaxExact)
            return 0;
        m_keys[slot] = colour;
        m_colours.push_back(colour);
        m_indices[slot] = static_cast<uint8_t>(m_colours.size());
        return Remember(colour, m_indices[slot]);
    }
    const std::vector<QRgb>& Colours() const { return m_colours; }

private:
    static constexpr int kBits = 10;
    static constexpr uint32_t kSlots = 1u << kBits;
    static constexpr uint32_t kEmpty = 0xffffffffu;
    int Remember(uint32_t colour, int index)
    {
        m_lastColour = colour;
        m_lastIndex = index;
        return index;
    }
    std::array<uint32_t, kSlots> m_keys{};
    std::array<uint8_t, kSlots> m_indices{};
    std::vector<QRgb> m_colours;
    uint32_t m_lastColour = kEmpty;
    int m_lastIndex = 0;
};

// 4 x 4 ordered-dither thresholds, in sixteenths.
constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
constexpr int kCubeLevels[3] = {6, 7, 6};
constexpr int kCubeSize = 6 * 7 * 6;
// The city squares and the dotted elite tour, beside the cube.
constexpr QRgb kMapExtras[] = {qRgb(0, 0, 168), qRgb(198, 198, 198)};

int CubeLevel(int value, int levels, int threshold)
{
    // floor(value * (levels - 1) / 255 + threshold / 16), held in range.
    const int scaled = (value * (levels - 1) * 16 + threshold * 255) / (255 * 16);
    return std::min(scaled, levels - 1);
}

class CGifEncoder : public CFrameEncoder {
public:
    CGifEncoder(std::FILE* file, int width, int height) : m_file(file), m_width(width), m_height(height) {}
    ~CGifEncoder() override
    {
        if (m_gif != nullptr)
            EGifCloseFile(m_gif, nullptr);
    }

    bool Open()
    {
        int error = 0;
        m_gif = EGifOpen(this, &CGifEncoder::Write, &error);
        if (m_gif == nullptr)
            return false;
        EGifSetGifVersion(m_gif, true);
        if (EGifPutScreenDesc(m_gif, m_width, m_height, 8, 0, nullptr) == GIF_ERROR)
            return false;
        // Loop for ever.
        static const GifByteType kNetscape[] = "NETSCAPE2.0";
        static const GifByteType kLoop[] = {1, 0, 0};
        return EGifPutExtensionLeader(m_gif, APPLICATION_EXT_FUNC_CODE) != GIF_ERROR &&
               EGifPutExtensionBlock(m_gif, 11, kNetscape) != GIF_ERROR &&
               EGifPutExtensionBlock(m_gif, 3, kLoop) != GIF_ERROR && EGifPutExtensionTrailer(m_gif) != GIF_ERROR;
    }

    bool Add(const QImage& frame, int delayMs) override
    {
        const int delayCs = std::clamp((delayMs + 5) / 10, 1, kMaxDelayCs);
        const QRect changed = m_previous.isNull() ? QRect(0, 0, m_width, m_height) : ChangedRect(frame);
        if (changed.isEmpty()) {
            if (m_pendingDelay + delayCs <= kMaxDelayCs) {
                m_pendingDelay += delayCs;
                m_pending[m_delayAt] = static_cast<uint8_t>(m_pendingDelay & 0xff);
                m_pending[m_delayAt + 1] = static_cast<uint8_t>(m_pendingDelay >> 8);
                return true;
            }
            // A frame may not show longer: one transparent pixel goes on.
            return Flush() && PutFrame(frame, QRect(0, 0, 1, 1), delayCs, true);
        }
        if (!Flush() || !PutFrame(frame, changed, delayCs, false))
            return false;
        m_previous = frame;
        return true;
    }

    bool Finish() override
    {
        if (m_gif == nullptr)
            return false;
        const bool closed = EGifCloseFile(m_gif, nullptr) != GIF_ERROR;
        m_gif = nullptr;
        return closed && Flush();
    }

private:
    static int Write(GifFileType* gif, const GifByteType* bytes, int length)
    {
        auto* self = static_cast<CGifEncoder*>(gif->UserData);
        self->m_pending.insert(self->m_pending.end(), bytes, bytes + length);
        return length;
    }

    // Writes out the frame held back for a possibly longer delay.
    bool Flush()
    {
        if (m_pending.empty())
            return true;
        // Flushed at once, so a full disk shows at the frame that met it.
        const bool written = std::fwrite(m_pending.data(), 1, m_pending.size(), m_file) == m_pending.size() &&
                             std::fflush(m_file) == 0;
        m_pending.clear();
        return written;
    }

    QRect ChangedRect(const QImage& frame) const
    {
        int top = -1, bottom = -1, left = m_width, right = -1;
        for (int y = 0; y < m_height; ++y) {
            const auto* now = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
            const auto* before = reinterpret_cast<const QRgb*>(m_previous.constScanLine(y));
            if (std::memcmp(now, before, sizeof(QRgb) * static_cast<std::size_t>(m_width)) == 0)
                continue;
            if (top < 0)
                top = y;
            bottom = y;
            int x = 0;
            while (now[x] == before[x])
                ++x;
            left = std::min(left, x);
            x = m_width - 1;
            while (now[x] == before[x])
                --x;
            right = std::max(right, x);
        }
        if (top < 0)
            return QRect();
        return QRect(QPoint(left, top), QPoint(right, bottom));
    }

    bool PutFrame(const QImage& frame, const QRect& rect, int delayCs, bool allTransparent)
    {
        const int w = rect.width();
        const int h = rect.height();
        m_indices.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
        std::vector<QRgb> colours;
        if (allTransparent) {
            std::fill(m_indices.begin(), m_indices.end(), kTransparent);
        } else if (!ExactIndices(frame, rect)) {
            CubeIndices(frame, rect);
            for (int r = 0; r < kCubeLevels[0]; ++r)
                for (int g = 0; g < kCubeLevels[1]; ++g)
                    for (int b = 0; b < kCubeLevels[2]; ++b)
                        colours.push_back(qRgb((r * 255 + 2) / 5, (g * 255 + 3) / 6, (b * 255 + 2) / 5));
            colours.insert(colours.end(), std::begin(kMapExtras), std::end(kMapExtras));
        } else {
            colours = m_palette.Colours();
        }

        int tableSize = 2;
        while (tableSize < static_cast<int>(colours.size()) + 1)
            tableSize *= 2;
        std::vector<GifColorType> table(static_cast<std::size_t>(tableSize), GifColorType{255, 255, 255});
        for (std::size_t i = 0; i < colours.size(); ++i)
            table[i + 1] = GifColorType{static_cast<GifByteType>(qRed(colours[i])),
                                        static_cast<GifByteType>(qGreen(colours[i])),
                                        static_cast<GifByteType>(qBlue(colours[i]))};
        ColorMapObject* map = GifMakeMapObject(tableSize, table.data());
        if (map == nullptr)
            return false;

        // Graphic control: keep the picture below, this delay, index 0 clear.
        m_delayAt = m_pending.size() + 4;
        m_pendingDelay = delayCs;
        const GifByteType control[4] = {static_cast<GifByteType>((1 << 2) | 1),
                                        static_cast<GifByteType>(delayCs & 0xff),
                                        static_cast<GifByteType>(delayCs >> 8), kTransparent};
        bool ok = EGifPutExtension(m_gif, GRAPHICS_EXT_FUNC_CODE, 4, control) != GIF_ERROR &&
                  EGifPutImageDesc(m_gif, rect.left(), rect.top(), w, h, false, map) != GIF_ERROR;
        GifFreeMapObject(map);
        for (int y = 0; ok && y < h; ++y)
            ok = EGifPutLine(m_gif, m_indices.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w), w) !=
                 GIF_ERROR;
        return ok;
    }

    // Indices into the exact colours of the changed pixels; false when they
    // are too many.
    bool ExactIndices(const QImage& frame, const QRect& rect)
    {
        m_palette.Clear();
        GifByteType* out = m_indices.data();
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            const auto* now = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
            const auto* before = m_previous.isNull() ? nullptr : reinterpret_cast<const QRgb*>(m_previous.constScanLine(y));
            for (int x = rect.left(); x <= rect.right(); ++x) {
                if (before != nullptr && before[x] == now[x]) {
                    *out++ = kTransparent;
                    continue;
                }
                const int index = m_palette.IndexOf(now[x]);
                if (index == 0)
                    return false;
                *out++ = static_cast<GifByteType>(index);
            }
        }
        return true;
    }

    void CubeIndices(const QImage& frame, const QRect& rect)
    {
        GifByteType* out = m_indices.data();
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            const auto* now = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
            const auto* before = m_previous.isNull() ? nullptr : reinterpret_cast<const QRgb*>(m_previous.constScanLine(y));
            for (int x = rect.left(); x <= rect.right(); ++x) {
                if (before != nullptr && before[x] == now[x]) {
                    *out++ = kTransparent;
                    continue;
                }
                const QRgb colour = now[x] | 0xff000000u;
                if (colour == kMapExtras[0] || colour == kMapExtras[1]) {
                    *out++ = static_cast<GifByteType>(1 + kCubeSize + (colour == kMapExtras[0] ? 0 : 1));
                    continue;
                }
                const int t = kBayer[y & 3][x & 3];
                const int r = CubeLevel(qRed(now[x]), kCubeLevels[0], t);
                const int g = CubeLevel(qGreen(now[x]), kCubeLevels[1], t);
                const int b = CubeLevel(qBlue(now[x]), kCubeLevels[2], t);
                *out++ = static_cast<GifByteType>(1 + (r * kCubeLevels[1] + g) * kCubeLevels[2] + b);
            }
        }
    }

    std::FILE* m_file;
    int m_width;
    int m_height;
    GifFileType* m_gif = nullptr;
    // Everything since the last frame that showed something new: that
    // frame's delay may still grow.
    std::vector<uint8_t> m_pending;
    std::size_t m_delayAt = 0;
    int m_pendingDelay = 0;
    QImage m_previous;
    std::vector<GifByteType> m_indices;
    CExactPalette m_palette;
};

}  // namespace

std::unique_ptr<CFrameEncoder> MakeGifEncoder(std::FILE* file, int width, int height)
{
    if (width > 65535 || height > 65535)
        return nullptr;
    auto encoder = std::make_unique<CGifEncoder>(file, width, height);
    if (!encoder->Open())
        return nullptr;
    return encoder;
}

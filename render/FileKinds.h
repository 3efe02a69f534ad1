#pragma once
// The kinds of picture and film a file's name asks for, by its ending (any
// case). Plain C++: the batch mode checks its options with these before
// it knows whether it will draw.
#include <cstddef>
#include <optional>
#include <string>
#include <strings.h>

enum class PictureFormat { Png, Svg, Pdf };
enum class AnimationFormat { Gif, Webp };

template <std::size_t N>
bool NameEndsWith(const std::string& name, const char (&ending)[N])
{
    constexpr std::size_t length = N - 1;
    return name.size() >= length && strncasecmp(name.c_str() + name.size() - length, ending, length) == 0;
}

// .png, .svg, .pdf; none for any other.
inline std::optional<PictureFormat> PictureFormatOf(const std::string& path)
{
    if (NameEndsWith(path, ".png"))
        return PictureFormat::Png;
    if (NameEndsWith(path, ".svg"))
        return PictureFormat::Svg;
    if (NameEndsWith(path, ".pdf"))
        return PictureFormat::Pdf;
    return std::nullopt;
}

// .gif, .webp; none for any other.
inline std::optional<AnimationFormat> AnimationFormatOf(const std::string& path)
{
    if (NameEndsWith(path, ".gif"))
        return AnimationFormat::Gif;
    if (NameEndsWith(path, ".webp"))
        return AnimationFormat::Webp;
    return std::nullopt;
}

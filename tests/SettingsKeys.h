#pragma once
#include <string>

// GBK bytes of the six "setting.cfg" keys, spelt out here rather than taken
// from the program, so a wrong key in the program shows.
inline const std::string kSeeds = "\xD6\xD6\xD7\xD3\xCA\xFD\xC1\xBF";
inline const std::string kChildren = "\xD7\xD3\xC5\xAE\xCA\xFD\xC1\xBF";
inline const std::string kTransfer = "\xD7\xEE\xB4\xF3\xD7\xAA\xD2\xC6\xCA\xFD";
inline const std::string kInit = "\xD4\xD6\xB1\xE4\xB3\xF5\xCA\xBC\xD6\xB5";
inline const std::string kFactor = "\xD4\xD6\xB1\xE4\xB1\xB6\xD4\xF6\xD6\xB5";
inline const std::string kLog = "\xCD\xBC\xC6\xAC\xC8\xD5\xD6\xBE";

#pragma once

#include <cstdint>

namespace qvt {

// Two-byte values on the line go high byte first.
inline std::uint16_t readU16(const std::uint8_t *p)
{
    return std::uint16_t((p[0] << 8) | p[1]);
}

inline std::int16_t readS16(const std::uint8_t *p)
{
    return std::int16_t(readU16(p));
}

} // namespace qvt

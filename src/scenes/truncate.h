// Float to integer by truncation toward zero, as the scenes convert their
// positions and levels. Out-of-range values and NaN (a buffer that nothing
// has written yet) saturate instead of being undefined.
#pragma once
#include <cstdint>

inline int32_t trunc_i32(double v)
{
    if (!(v == v)) return 0;
    if (v <= -2147483648.0) return INT32_MIN;
    if (v >= 2147483647.0) return INT32_MAX;
    return (int32_t)v;
}

// Coordinates: anything beyond 16 bits is off the screen either way.
inline int16_t trunc_i16(double v)
{
    int32_t i = trunc_i32(v);
    return (int16_t)(i < -32768 ? -32768 : (i > 32767 ? 32767 : i));
}

// A level stored as a byte keeps its low 8 bits.
inline uint8_t trunc_u8(double v) { return (uint8_t)(trunc_i32(v) & 0xFF); }

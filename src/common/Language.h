#pragma once

namespace qvt {

// The caption set is fixed when the program is built (CMake option QVT_ENGLISH_TEXTS).
#ifdef QVT_ENGLISH_TEXTS_ON
inline constexpr bool EnglishTexts = true;
#else
inline constexpr bool EnglishTexts = false;
#endif

} // namespace qvt

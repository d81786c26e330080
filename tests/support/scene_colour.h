// The colour the skeleton's own scene clears to (tests/skeleton/scene.cpp, which the
// program the tests run draws), and the one question the framework's tests ask of a
// pixel it drew: is it that colour? A scene of your own in scene/ changes nothing
// here; its colours are pinned in tests/scene.
#pragma once

#include <array>
#include <cstdlib>

#include "harness/pixels.h"

namespace vorntest {

// The skeleton scene's glClearColor: red, green, blue, alpha.
constexpr float sceneClearColour[4] = {0.5f, 0.0f, 0.0f, 0.5f};

// A channel of it as eight bits: 0.5 is 128 by rounding to nearest.
constexpr int EightBits(float channel) { return static_cast<int>(channel * 255.0f + 0.5f); }

// The clear colour on screen, where the window is opaque and alpha is not shown.
constexpr Pixel sceneClearPixel{EightBits(sceneClearColour[0]), EightBits(sceneClearColour[1]),
                                EightBits(sceneClearColour[2])};

// How far a channel may be from it: one step, as a rasteriser may round 0.5 down
// (127). Compositors and screenshots copy the pixels as they are, and a compositor
// that scales the buffer blends only the pixels at its edges, by far more than a
// step: tests look away from the edges rather than allow more.
constexpr int sceneColourTolerance = 1;

inline bool ChannelIs(int seen, int wanted) { return std::abs(seen - wanted) <= sceneColourTolerance; }

// A pixel read off the screen or a compositor's output.
inline bool IsSceneColour(const Pixel& pixel) {
    return ChannelIs(pixel.red, sceneClearPixel.red) && ChannelIs(pixel.green, sceneClearPixel.green) &&
           ChannelIs(pixel.blue, sceneClearPixel.blue);
}

// A pixel read back from GL (glReadPixels as GL_RGBA, GL_UNSIGNED_BYTE), alpha too.
inline bool IsSceneColour(const unsigned char* rgba) {
    return IsSceneColour(Pixel{rgba[0], rgba[1], rgba[2]}) && ChannelIs(rgba[3], EightBits(sceneClearColour[3]));
}
inline bool IsSceneColour(const std::array<unsigned char, 4>& rgba) { return IsSceneColour(rgba.data()); }

}  // namespace vorntest

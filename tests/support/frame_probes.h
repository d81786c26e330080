// What the tests of a scene ask of a frame it drew into the current GL context: the
// colour at the points they pin, whether two frames are the same, and a screenshot
// to look at when they are not what was pinned.
#pragma once

#include <GL/gl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "harness/locations.h"
#include "harness/png_encoder.h"

namespace vorntest {

// One point of a frame pinned: where it is (in pixels from the bottom left, as GL
// counts) and the colour the scene draws there.
struct Probe {
    const char* where;
    int x, y;
    Pixel colour;
};

// How far a channel may be from its pinned value: lighting rounds differently from
// one rasteriser to another. Edges differ by far more, so probes sit well inside
// what they look at instead.
constexpr int probeTolerance = 3;

class Frame {
public:
    // The colour buffer of the current context, width x height from the bottom left.
    static Frame Read(int width, int height) {
        Frame frame(width, height);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, frame.rgb_.data());
        return frame;
    }

    Pixel At(int x, int y) const {
        const unsigned char* rgb = &rgb_[(static_cast<std::size_t>(y) * width_ + x) * 3];
        return Pixel{rgb[0], rgb[1], rgb[2]};
    }

    // The probes the frame misses, one line each; empty when it shows every one.
    std::string Misses(const std::vector<Probe>& probes) const {
        std::string misses;
        for (const Probe& probe : probes) {
            const Pixel seen = At(probe.x, probe.y);
            if (!Near(seen, probe.colour)) {
                misses += std::string(probe.where) + " (" + std::to_string(probe.x) + ", " + std::to_string(probe.y) +
                          "): " + Text(seen) + ", pinned " + Text(probe.colour) + "\n";
            }
        }
        return misses;
    }

    bool operator==(const Frame& other) const {
        return width_ == other.width_ && height_ == other.height_ && rgb_ == other.rgb_;
    }
    bool operator!=(const Frame& other) const { return !(*this == other); }

    // Saves the frame to <artefacts>/<name>.png (harness/locations.h) and gives the path.
    std::string Save(const std::string& name) const {
        std::vector<Pixel> topFirst;
        topFirst.reserve(static_cast<std::size_t>(width_) * height_);
        for (int y = height_ - 1; y >= 0; --y) {
            for (int x = 0; x < width_; ++x) topFirst.push_back(At(x, y));
        }
        const std::string path = ArtifactDirectory() + "/" + name + ".png";
        return WritePng(path, width_, height_, topFirst) ? path : "(not saved: " + path + ")";
    }

private:
    Frame(int width, int height) : width_(width), height_(height), rgb_(static_cast<std::size_t>(width) * height * 3) {}

    static bool Near(const Pixel& seen, const Pixel& pinned) {
        return std::abs(seen.red - pinned.red) <= probeTolerance &&
               std::abs(seen.green - pinned.green) <= probeTolerance &&
               std::abs(seen.blue - pinned.blue) <= probeTolerance;
    }
    static std::string Text(const Pixel& pixel) {
        return "{" + std::to_string(pixel.red) + ", " + std::to_string(pixel.green) + ", " +
               std::to_string(pixel.blue) + "}";
    }

    int width_, height_;
    std::vector<unsigned char> rgb_;
};

}  // namespace vorntest

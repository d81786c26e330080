// The program under valgrind's memcheck from start to Escape on Xvfb: no invalid
// memory access, and no block definitely lost that our own code allocated.
#include "tests/reliability/sampled_session.h"
#include "tests/support/case_name.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace reliability {
namespace {

// One error of valgrind's XML report: its kind and every frame of its stacks.
struct MemcheckError {
    std::string kind;
    std::string summary;
    struct Frame {
        std::string function, directory, file, object;
    };
    std::vector<Frame> frames;
};

std::string Element(const std::string& text, const std::string& tag, size_t from = 0) {
    const size_t start = text.find("<" + tag + ">", from);
    if (start == std::string::npos) return "";
    const size_t end = text.find("</" + tag + ">", start);
    return text.substr(start + tag.size() + 2, end - start - tag.size() - 2);
}

std::vector<std::string> Elements(const std::string& text, const std::string& tag) {
    std::vector<std::string> found;
    size_t at = 0;
    while ((at = text.find("<" + tag + ">", at)) != std::string::npos) {
        const size_t end = text.find("</" + tag + ">", at);
        if (end == std::string::npos) break;
        found.push_back(text.substr(at + tag.size() + 2, end - at - tag.size() - 2));
        at = end;
    }
    return found;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream whole;
    whole << in.rdbuf();
    return whole.str();
}

std::vector<MemcheckError> ReadErrors(const std::string& report) {
    std::vector<MemcheckError> errors;
    for (const std::string& block : Elements(report, "error")) {
        MemcheckError error;
        error.kind = Element(block, "kind");
        error.summary = Element(block, "what");
        if (error.summary.empty()) error.summary = Element(block, "text");
        for (const std::string& frame : Elements(block, "frame")) {
            error.frames.push_back({Element(frame, "fn"), Element(frame, "dir"), Element(frame, "file"),
                                    Element(frame, "obj")});
        }
        errors.push_back(error);
    }
    return errors;
}

// Our code is what the program's own binary holds (the core and the X11 layer are
// linked in; the system's libraries are not), or what is built from our folders.
bool FromOurCode(const MemcheckError::Frame& frame) {
    if (frame.object == vorntest::ProgramPath()) return true;
    for (const char* folder : {"/app", "/window", "/scene", "/platform"}) {
        if (frame.directory.rfind(std::string(VORNTEST_SOURCE_DIR) + folder, 0) == 0) return true;
    }
    return false;
}

bool TouchesOurCode(const MemcheckError& error) {
    for (const auto& frame : error.frames) {
        if (FromOurCode(frame)) return true;
    }
    return false;
}

std::string Describe(const MemcheckError& error) {
    std::string text = error.kind + ": " + error.summary + "\n";
    for (const auto& frame : error.frames) {
        text += "    " + frame.function + " (" + (frame.file.empty() ? frame.object : frame.directory + "/" + frame.file) +
                ")\n";
    }
    return text;
}

// How often each suppression matched, for the log.
std::string SuppressionCounts(const std::string& report) {
    std::string text;
    for (const std::string& pair : Elements(Element(report, "suppcounts"), "pair")) {
        text += "  " + Element(pair, "count") + " x " + Element(pair, "name") + "\n";
    }
    return text;
}

bool ValgrindInstalled() { return std::system("valgrind --version >/dev/null 2>&1") == 0; }

// The run under memcheck: straight from the first window to Escape, or through an
// F1 toggle first (refused on Xvfb: its box, then the small window), which tears a
// window and its context down and builds them again.
enum class Route { StraightToEscape, ThroughARefusedToggle };

struct RouteCase {
    const char* name;
    Route route;
};

void PrintTo(const RouteCase& routeCase, std::ostream* out) { *out << routeCase.name; }

class MemcheckTest : public SampledSession, public ::testing::WithParamInterface<RouteCase> {
protected:
    // The window the program ends in, once it draws there; 0 on failure.
    Window Drive(Milliseconds slow) {
        Window window = OpenWindowed(slow, slow);
        if (window == 0 || !FramesAdvance(5, slow)) return 0;
        if (GetParam().route == Route::ThroughARefusedToggle) {
            server_->Run("xset r off");  // a held F1 does not repeat into the next window
            if (!HoldUntil(window, "F1", [&] { return !vorntest::IsWindowViewable(display_, window); }, slow) ||
                !Answer("Vorn GL", "y", slow)) {
                return 0;
            }
            window = WaitForNewWindow(window, slow);
            if (window == 0 || !FramesAdvance(5, slow)) return 0;
        }
        return window;
    }
};

TEST_P(MemcheckTest, NoInvalidAccessAndNoLeakOfOurOwn) {
    if (!ValgrindInstalled()) GTEST_SKIP() << "valgrind is not installed";
    // No window manager: less to wait for at valgrind's pace.
    StartServer(vorntest::ServerKind::Xvfb, false, vorntest::KeyRepeat::On);
    const std::string report = vorntest::ArtifactDirectory() + "/memcheck-" + std::to_string(getpid()) + ".xml";
    // Mesa, Xlib and fontconfig keep blocks they never free, and llvmpipe's
    // generated code reads what memcheck cannot follow; those are not ours to mend
    // and the suppressions say which they are.
    StartProgram(
        // Two rasteriser threads keep llvmpipe's threaded path, at a pace
        // valgrind's one-thread-at-a-time schedule can take.
        {"LP_NUM_THREADS=2"},
        {"valgrind", "--tool=memcheck", "--leak-check=full", "--show-leak-kinds=definite",
         "--errors-for-leak-kinds=definite", "--num-callers=40", "--xml=yes", "--xml-file=" + report,
         "--suppressions=" VALGRIND_SUPPRESSIONS});
    const Milliseconds slow(180000);
    const Window window = Drive(slow);
    ASSERT_NE(window, 0u) << "no frames under valgrind; " << program_->Stderr();
    EXPECT_TRUE(HoldUntil(window, "Escape", [&] { return !program_->Running(); }, slow));
    EXPECT_EQ(program_->WaitForExit(slow), std::optional<int>(0)) << program_->Stderr();

    const std::string text = ReadFile(report);
    ASSERT_FALSE(text.empty()) << "valgrind wrote no report";
    const std::vector<MemcheckError> errors = ReadErrors(text);
    int leaksOfOurs = 0, invalid = 0, leaksOfOthers = 0;
    for (const MemcheckError& error : errors) {
        const bool leak = error.kind.rfind("Leak_", 0) == 0;
        if (leak && TouchesOurCode(error)) {
            ++leaksOfOurs;
            ADD_FAILURE() << "a leak of ours\n" << Describe(error);
        } else if (leak) {
            ++leaksOfOthers;
            std::printf("not ours: %s", Describe(error).c_str());
        } else {
            ++invalid;
            ADD_FAILURE() << "invalid access\n" << Describe(error);
        }
    }
    std::printf("memcheck after %llu frames: %zu errors, %d invalid accesses, %d definite leaks of ours, %d of the "
                "system's libraries; suppressed:\n%s",
                static_cast<unsigned long long>(counts_.Clears()), errors.size(), invalid, leaksOfOurs, leaksOfOthers,
                SuppressionCounts(text).c_str());
    if (!HasFailure()) unlink(report.c_str());  // kept as an artefact only when it tells of a failure
}

INSTANTIATE_TEST_SUITE_P(Routes, MemcheckTest,
                         ::testing::Values(RouteCase{"StraightToEscape", Route::StraightToEscape},
                                           RouteCase{"ThroughARefusedToggle", Route::ThroughARefusedToggle}),
                         vorntest::CaseName());

}  // namespace
}  // namespace reliability

// The program started with few file descriptors, from the three standard ones up to
// enough: at every limit it either ends with status 1 and a line on standard error
// that names the shortage, or shows what it does (its question, then its window or
// a box that reports the failure) and answers the user; it never waits with nothing
// shown. At three even the dynamic loader cannot open the C library, and says so
// itself. From the first limit that leaves the program one spare descriptor beside
// its X connection it runs as with no limit.
#include "tests/hostile/rough_session.h"  // first: GoogleTest before Xlib

#include <ostream>
#include <string>
#include <vector>

#include "harness/keyboard.h"
#include "harness/window_inspection.h"
#include "tests/support/sanitizer_runtime.h"

namespace hostile {
namespace {

struct LimitCase {
    const char* name;
    int descriptors;
    bool runs;  // the program must run whole: the question, its window, Escape
};

void PrintTo(const LimitCase& limit, std::ostream* out) { *out << limit.name; }

// What the program, its libraries or the loader said of the shortage.
bool NamesTheShortage(const std::string& text) {
    return text.find("out of file descriptors") != std::string::npos ||
           text.find("Too many open files") != std::string::npos ||
           text.find("cannot open shared object file: Error 24") != std::string::npos;
}

class DescriptorLimitTest : public RoughSession, public ::testing::WithParamInterface<LimitCase> {
protected:
    void SetUp() override {
        if (vorntest::SanitizersRunOutFirst(GetParam().descriptors)) {
            GTEST_SKIP() << "the sanitizers' runtime runs out of descriptors before the program";
        }
        countFrames_ = false;  // the counter's own library and file would take descriptors
        StartServer(vorntest::ServerKind::Xvfb, false);
        StartProgram({}, {VORNTEST_DESCRIPTOR_LIMIT, std::to_string(GetParam().descriptors)});
    }

    // The program has ended, as the user cannot mend: status 1 (127 from the
    // loader, before the program is the program) with the shortage named.
    void ExpectEndedSayingWhy() {
        const std::optional<int> status = program_->WaitForExit(Milliseconds(10000));
        const std::string text = program_->Stderr();
        EXPECT_TRUE(status == 1 || (status == 127 && text.find("error while loading shared libraries") != std::string::npos))
            << "status " << status.value_or(-1) << "; " << text;
        EXPECT_TRUE(NamesTheShortage(text)) << text;
        EXPECT_FALSE(GetParam().runs) << "the program should have run: " << text;
    }

    // The first window with one of these titles to be viewable, or 0 once the
    // program has ended; 0 and a failure when neither comes.
    Window ShownOrEnded(const std::vector<std::string>& titles) {
        Window shown = 0;
        const bool came = vorntest::WaitUntil(
            [&] {
                if (!program_->Running()) return true;
                for (const std::string& title : titles) {
                    shown = vorntest::FindWindowByTitle(display_, title);
                    if (shown != 0 && vorntest::IsWindowViewable(display_, shown)) return true;
                }
                return false;
            },
            Milliseconds(15000));
        EXPECT_TRUE(came) << "nothing shown and no end: " << program_->Stderr();
        return came && program_->Running() ? shown : 0;
    }
};

TEST_P(DescriptorLimitTest, EndsSayingWhyOrRunsNeverWaitingUnseen) {
    const Window question = ShownOrEnded({"Start FullScreen"});
    if (question == 0) return ExpectEndedSayingWhy();
    // Named for a window manager that reads only the ICCCM's name, whose encoding
    // the locale's converters, loaded from files, would make.
    EXPECT_EQ(vorntest::WindowProperty(display_, question, "WM_NAME"), "Start FullScreen");
    Focus(question);
    vorntest::PressKey(Keyboard(), "n");

    const Window shown = ShownOrEnded({mainTitle, "Error"});
    if (shown == 0) return ExpectEndedSayingWhy();
    if (shown == vorntest::FindWindowByTitle(display_, "Error")) {
        // The failure is the box's to report, and the shortage the line's to name.
        EXPECT_FALSE(GetParam().runs) << program_->Stderr();
        EXPECT_TRUE(NamesTheShortage(program_->Stderr())) << program_->Stderr();
        Focus(shown);
        vorntest::PressKey(Keyboard(), "Return");
        EXPECT_EQ(program_->WaitForExit(Milliseconds(10000)), std::optional<int>(1)) << program_->Stderr();
        return;
    }
    EXPECT_TRUE(EscapeEndsWithStatusZero(shown)) << program_->Stderr();
}

INSTANTIATE_TEST_SUITE_P(Limits, DescriptorLimitTest,
                         ::testing::Values(LimitCase{"Three", 3, false}, LimitCase{"Four", 4, false},
                                           LimitCase{"Five", 5, true}, LimitCase{"Six", 6, true},
                                           LimitCase{"Eight", 8, true}),
                         CaseName());

}  // namespace
}  // namespace hostile

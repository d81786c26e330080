// The program drawing without a pause for a long time (ten minutes by default) on a
// private Xvfb with openbox, sampled every few seconds: resident memory, open
// files, X resources and frame rate. Prints a table, then whether each stayed flat
// after the warm-up; the exit status is 0 only when all did and Escape ended it.
//   soak_bench [--minutes M] [--every SECONDS] [--warm-up SECONDS] [--program PATH]
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "harness/client_resources.h"
#include "harness/process_watch.h"
#include "harness/x_session.h"

namespace {

using Clock = std::chrono::steady_clock;
using vorntest::Milliseconds;

const std::string mainTitle = "Vorn's OpenGL Framework";

// As in the long-run test: the allocator's free lists move the resident size by
// tens of kilobytes between two moments of the same steady drawing.
constexpr long residentToleranceKilobytes = 256;

// Defaults for a run without arguments: ten minutes at one sample every 5 s gives about 120 rows.
struct Options {
    double minutes = 10;
    double everySeconds = 5;
    double warmUpSeconds = 30;
    std::string program;
};

// One row of the table. seconds counts from the start of sampling, not from the program's launch,
// and framesPerSecond covers just the interval since the sample before.
struct Sample {
    double seconds = 0;
    long residentKilobytes = 0;
    int openFiles = 0;
    std::map<std::string, int> xResources;
    double framesPerSecond = 0;
};

// Sums the counts of all resource types for the table. Verdict compares the maps themselves, since
// a sum can hide one type growing while another shrinks.
int Total(const std::map<std::string, int>& resources) {
    int total = 0;
    for (const auto& entry : resources) total += entry.second;
    return total;
}

// Arguments come in name and value pairs, so a name at the end without a value is refused. atof
// gives 0 for text that is no number, which the last line then rejects for --minutes and --every;
// a warm-up of 0 is allowed and makes the first sample the reference.
bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc) return false;
        const char* value = argv[++i];
        if (name == "--minutes") {
            options.minutes = std::atof(value);
        } else if (name == "--every") {
            options.everySeconds = std::atof(value);
        } else if (name == "--warm-up") {
            options.warmUpSeconds = std::atof(value);
        } else if (name == "--program") {
            options.program = value;
        } else {
            return false;
        }
    }
    return options.minutes > 0 && options.everySeconds > 0;
}

// Asks the window manager to activate the window, then sets the input focus directly, each time
// waiting for the effect, so that the key sent next reaches this window. The output is discarded
// and the result is not checked.
void Focus(const vorntest::XServer& server, Window window) {
    server.Run("xdotool windowactivate --sync " + std::to_string(window) + " >/dev/null 2>&1");
    server.Run("xdotool windowfocus --sync " + std::to_string(window) + " >/dev/null 2>&1");
}

void PrintRow(const Sample& s, bool warmUp) {
    std::printf("| %7.0f | %9ld | %3d | %11d | %8.1f |%s\n", s.seconds, s.residentKilobytes, s.openFiles,
                Total(s.xResources), s.framesPerSecond, warmUp ? " warm-up" : "");
    // Flushed per row so that a long run can be followed while the output goes to a pipe or a
    // file.
    std::fflush(stdout);
}

// Compares the last sample with the first one after the warm-up; true when flat.
bool Verdict(const std::vector<Sample>& samples, double warmUpSeconds) {
    const Sample* reference = nullptr;
    for (const Sample& s : samples) {
        if (s.seconds >= warmUpSeconds) {
            reference = &s;
            break;
        }
    }
    // An empty list leaves the reference null, and that is tested first because back() needs an
    // element. Example: --minutes 0.5 --every 10 with the 30 s warm-up takes its third and last
    // sample just past 30 s, so the reference is also the last one and there is nothing to
    // compare.
    if (reference == nullptr || reference == &samples.back()) {
        std::printf("\nToo short to judge: no two samples after the %.0f s warm-up.\n", warmUpSeconds);
        return false;
    }
    const Sample& last = samples.back();
    long highest = reference->residentKilobytes;
    double slowest = reference->framesPerSecond, fastest = slowest;
    // The samples lie side by side in the vector, so a pointer can walk from the reference to the
    // last one, both included.
    for (const Sample* s = reference; s <= &last; ++s) {
        highest = std::max(highest, s->residentKilobytes);
        slowest = std::min(slowest, s->framesPerSecond);
        fastest = std::max(fastest, s->framesPerSecond);
    }
    const long residentGrowth = last.residentKilobytes - reference->residentKilobytes;
    // Only growth counts: 41000 kB to 41200 kB is +200 and flat, +300 is not, and any shrinking
    // passes. The highest value in between is printed but not judged.
    const bool residentFlat = residentGrowth <= residentToleranceKilobytes;
    const bool filesFlat = last.openFiles == reference->openFiles;
    // Compared type by type: 3 windows and 1 pixmap turning into 2 and 2 is a change although the
    // total stays 4. Fewer resources or files than before count as a change too.
    const bool resourcesFlat = last.xResources == reference->xResources;
    std::printf("\nAfter the warm-up (from %.0f s to %.0f s):\n", reference->seconds, last.seconds);
    std::printf("- resident memory: %ld kB -> %ld kB (%+ld kB, highest %ld kB): %s\n", reference->residentKilobytes,
                last.residentKilobytes, residentGrowth, highest, residentFlat ? "flat" : "GREW");
    std::printf("- open files: %d -> %d: %s\n", reference->openFiles, last.openFiles, filesFlat ? "flat" : "CHANGED");
    std::printf("- X resources: %d -> %d: %s\n", Total(reference->xResources), Total(last.xResources),
                resourcesFlat ? "flat" : "CHANGED");
    for (const auto& [type, count] : last.xResources) {
        // A type first seen after the reference sample counts as 0 before; at() would throw for
        // it.
        const int before = reference->xResources.count(type) ? reference->xResources.at(type) : 0;
        if (before != count) std::printf("    %s: %d -> %d\n", type.c_str(), before, count);
    }
    std::printf("- frame rate: %.1f to %.1f frames per second\n", slowest, fastest);
    // The frame rate is reported but has no part in the result.
    return residentFlat && filesFlat && resourcesFlat;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    // Set before parsing so that --program can replace it.
    options.program = vorntest::ProgramPath();
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s [--minutes M] [--every SECONDS] [--warm-up SECONDS] [--program PATH]\n",
                     argv[0]);
        return 2;
    }
    std::string why;
    auto server = vorntest::XServer::Start(vorntest::ServerKind::Xvfb, &why);
    if (!server || !server->StartWindowManager()) {
        std::fprintf(stderr, "soak: no Xvfb with openbox here: %s\n", why.c_str());
        return 2;
    }
    Display* display = server->Connection();
    vorntest::GlCallCounts counts;
    // The environment makes the program's GL calls countable from here, and the added display
    // setting sends its window to the private server. Each glClear is taken as one frame.
    std::vector<std::string> environment = counts.Environment(GL_COUNTER_PRELOAD);
    environment.push_back(server->DisplayEnv());
    auto program = vorntest::ChildProcess::Start({options.program}, environment, true);
    // A program that failed to start gives 0 as well, so one test covers both that and a question
    // that never appeared.
    const Window box = program ? vorntest::WaitForWindow(display, "Start FullScreen", Milliseconds(15000)) : 0;
    if (box == 0) {
        std::fprintf(stderr, "soak: no start-up question\n");
        return 2;
    }
    Focus(*server, box);
    // Answers the full-screen question with no; the main window is awaited only after that.
    vorntest::PressKey(display, "n");
    const Window window = vorntest::WaitForWindow(display, mainTitle, Milliseconds(15000));
    if (window == 0) {
        std::fprintf(stderr, "soak: no window; %s\n", program->Stderr().c_str());
        return 2;
    }

    std::printf("Soak: %s drawing for %.1f minutes at 1024 x 768 on Xvfb, sampled every %.0f s; warm-up %.0f s.\n\n",
                options.program.c_str(), options.minutes, options.everySeconds, options.warmUpSeconds);
    std::printf("| seconds | RSS in kB | fds | X resources |      fps |\n");
    std::printf("|--------:|----------:|----:|------------:|---------:|\n");
    std::vector<Sample> samples;
    const auto start = Clock::now();
    auto previousTime = start;
    // Counted from here so that frames drawn before sampling began do not inflate the first rate.
    std::uint64_t previousFrames = counts.Clears();
    // The duration is kept as a double, so fractions of a minute work: 0.5 gives 30 s.
    const auto end = start + std::chrono::duration<double>(options.minutes * 60);
    bool alive = true;
    // The time is tested first, so alive turns false only when the program is found gone before
    // the time is up.
    while (Clock::now() < end && (alive = program->Running())) {
        std::this_thread::sleep_for(std::chrono::duration<double>(options.everySeconds));
        const auto now = Clock::now();
        const std::uint64_t frames = counts.Clears();
        Sample s;
        s.seconds = std::chrono::duration<double>(now - start).count();
        s.residentKilobytes = vorntest::ResidentKilobytes(program->Pid());
        s.openFiles = vorntest::OpenFileDescriptors(program->Pid());
        s.xResources = vorntest::ResourcesOfClient(display, program->Pid());
        // Divides by the measured interval rather than the requested one, as a sleep can run over:
        // 300 frames in 5.02 s are 59.8 per second.
        s.framesPerSecond = static_cast<double>(frames - previousFrames) /
                            std::chrono::duration<double>(now - previousTime).count();
        previousTime = now;
        previousFrames = frames;
        samples.push_back(s);
        PrintRow(s, s.seconds < options.warmUpSeconds);
    }
    if (!alive) {
        std::printf("\nThe program ended during the run; %s\n", program->Stderr().c_str());
        return 1;
    }
    // The result is kept rather than returned at once, so the Escape check below runs even when
    // something grew.
    const bool flat = Verdict(samples, options.warmUpSeconds);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("- frames drawn: %llu in %.0f s (%.1f per second on average)\n",
                static_cast<unsigned long long>(counts.Clears()), seconds, static_cast<double>(counts.Clears()) / seconds);

    Focus(*server, window);
    // The key stays down until the program has gone or ten seconds have passed, and is released in
    // both cases.
    vorntest::KeyDown(display, "Escape");
    const bool ended = vorntest::WaitUntil([&] { return !program->Running(); }, Milliseconds(10000));
    vorntest::KeyUp(display, "Escape");
    const std::optional<int> status = program->WaitForExit(Milliseconds(10000));
    std::printf("- Escape: %s\n", ended && status == 0 ? "ended it with status 0" : "did NOT end it with status 0");
    // An exit that never came leaves status empty, which does not equal 0. Exit status 1 means the
    // run failed; 2, returned earlier, means it could not be set up.
    return flat && ended && status == 0 ? 0 : 1;
}

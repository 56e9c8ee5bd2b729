// The outgoing streams per frame, at 2448x2048 and 1224x1024, one thread:
//   HandlerDraw      the push handler's work before the pipe: the working
//                    copy and ImageDecorator with every overlay (jet, the
//                    highlight, profiles, axes, ellipse, target, rulers)
//   Colouring, Profiles, Rulers   parts of it on their own
//   StoppedStream    a frame while the stream is stopped (the running test)
//   EncodeAndSend/d  a drawn frame pushed into a running pipe at level d
//                    (process CPU time: GStreamer's threads encode), with the
//                    bitrate received on 127.0.0.1
//   GuiCallWait      a settings call on the GUI thread while an acquisition
//                    thread writes full-size frames
//   bench_stream --benchmark_filter=HandlerDraw
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <random>
#include <thread>

#include "colormap.h"
#include "external_stream_manager.h"
#include "image_decorator.h"
#include "stream_pipe.h"
#include "test_environment.h"

using namespace zandel_sdk;

namespace {

// A noisy Gaussian beam, sigma a twelfth of the width.
const cv::Mat &Frame(int cols, int rows, int i = 0) {
  // The cache is a std::map because inserting into it never moves existing entries, so a returned
  // reference stays valid while other sizes are added. It is filled without a lock: GuiCallWait
  // calls this before it starts its acquisition thread.
  static std::map<std::tuple<int, int, int>, cv::Mat> frames;
  cv::Mat &f = frames[{cols, rows, i}];
  if (f.empty()) {
    f.create(rows, cols, CV_8UC1);
    // The seed depends on the index alone, so repeated runs of a build measure the same picture.
    std::mt19937 random(7 + i);
    std::normal_distribution<double> noise(0, 4);
    // The beam moves right by 1% of the width per index: at 2448 columns the centre goes from
    // 1101.6 for index 0 to about 1273 for index 7, so consecutive encoded frames differ.
    const double cx = cols * (0.45 + 0.01 * i), cy = rows * 0.52, s = cols / 12.0;
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c) {
        const double d2 = ((c - cx) * (c - cx) + (r - cy) * (r - cy)) / (2 * s * s);
        // The peak, 20 + 240 = 260 before noise, exceeds 8 bits; saturate_cast clips it to 255
        // where a plain cast could wrap to black.
        f.at<uchar>(r, c) = cv::saturate_cast<uchar>(20 + 240 * std::exp(-d2) + noise(random));
      }
    }
  }
  return f;
}

// Overlay geometry and profile curves laid over the beam of frame 0; they stay put when a later
// index shifts the beam. Draw passes pointers into the two vectors, so the object must outlive the
// call.
struct Overlays {
  std::vector<double> vertical, horizontal;
  std::vector<cv::Point2d> major, minor;
  cv::RotatedRect box;
  cv::Point centroid, target, centre;
  Overlays(int cols, int rows) {
    vertical.resize(rows);
    horizontal.resize(cols);
    // One value per row here and one per column below, each peaking near 1 at the beam centre.
    // Both use the column-based sigma because the beam is round.
    for (int r = 0; r < rows; ++r)
      vertical[r] = std::exp(-std::pow((r - rows * 0.52) / (cols / 12.0), 2) / 2);
    for (int c = 0; c < cols; ++c)
      horizontal[c] = std::exp(-std::pow((c - cols * 0.45) / (cols / 12.0), 2) / 2);
    centroid = {static_cast<int>(cols * 0.45), static_cast<int>(rows * 0.52)};
    target = {cols / 2 + 20, rows / 2 - 15};
    centre = {cols / 2, rows / 2};
    // The half-axes (200, 60) and (30, -100) are perpendicular: 200 * 30 - 60 * 100 = 0. Their
    // lengths are fixed in pixels, so they span twice the share of the half-size picture.
    major = {{centroid.x - 200.0, centroid.y - 60.0}, {centroid.x + 200.0, centroid.y + 60.0}};
    minor = {{centroid.x + 30.0, centroid.y - 100.0}, {centroid.x - 30.0, centroid.y + 100.0}};
    box = cv::RotatedRect(cv::Point2f(centroid), cv::Size2f(cols / 3.0f, cols / 4.0f), -17);
  }
};

// The handler's drawing with the given overlays on.
void Draw(const cv::Mat &source, cv::Mat &out, const Overlays &o, bool centroid, bool target, bool profiles,
          bool rulers, bool diameter, bool highlight) {
  // The decorator is constructed on every call, so its set-up is part of each measured frame.
  ImageDecorator decorator;
  decorator.Process(source, out, ColormapCode(COLORMAP_JET), centroid, target, profiles, rulers, diameter,
                    highlight, o.centroid.x, o.centroid.y, o.target.x, o.target.y, o.centre.x, o.centre.y,
                    1.0f, 2.74f, "micrometer", o.box, 0, o.major, o.minor, o.vertical.data(),
                    o.vertical.data() + o.vertical.size(), o.horizontal.data(),
                    o.horizontal.data() + o.horizontal.size());
}

// The setting is process-wide for OpenCV, and each drawing benchmark applies it itself so that it
// also holds when a filter runs one alone. It does not limit GStreamer's threads.
void OneThread() { cv::setNumThreads(1); }

void HandlerDraw(benchmark::State &state) {
  OneThread();
  const cv::Mat &frame = Frame(state.range(0), state.range(1));
  const Overlays o(frame.cols, frame.rows);
  cv::Mat out;
  for (auto _ : state) {
    // A deep copy, about 5.0 MB at 2448x2048, so its cost belongs to the measured time.
    const cv::Mat copy = frame.clone();  // the working copy of the result's picture
    Draw(copy, out, o, true, true, true, true, true, true);
    benchmark::DoNotOptimize(out.data);
  }
}

// The third argument switches only the highlight, so the two 2448x2048 runs differ by its cost.
// The cached frame is passed without the clone that HandlerDraw makes.
void Colouring(benchmark::State &state) {
  OneThread();
  const cv::Mat &frame = Frame(state.range(0), state.range(1));
  const Overlays o(frame.cols, frame.rows);
  cv::Mat out;
  for (auto _ : state) Draw(frame, out, o, false, false, false, false, false, state.range(2) != 0);
}

void Profiles(benchmark::State &state) {
  OneThread();
  const cv::Mat &frame = Frame(state.range(0), state.range(1));
  const Overlays o(frame.cols, frame.rows);
  cv::Mat out;
  for (auto _ : state) Draw(frame, out, o, false, false, true, false, false, false);
}

void Rulers(benchmark::State &state) {
  OneThread();
  const cv::Mat &frame = Frame(state.range(0), state.range(1));
  const Overlays o(frame.cols, frame.rows);
  cv::Mat out;
  for (auto _ : state) Draw(frame, out, o, false, false, false, true, false, false);
}

// A UDP socket on 127.0.0.1 counting what arrives.
struct Counter {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  int port = 0;
  std::atomic<long> bytes{0};
  std::atomic<bool> stop{false};
  std::thread reader;
  Counter() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int buffer = 8 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    // The port in the address is still 0, so the kernel picks a free one, and getsockname reads it
    // back for the sender.
    bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n);
    port = ntohs(a.sin_port);
    reader = std::thread([this] {
      char data[70000];
      while (!stop) {
        pollfd p{fd, POLLIN, 0};
        // The 50 ms timeout lets the loop see the stop flag when nothing arrives; a bare blocking
        // recv could keep the destructor's join waiting forever.
        if (poll(&p, 1, 50) > 0) bytes += recv(fd, data, sizeof data, 0);
      }
    });
  }
  ~Counter() {
    // The reader must have ended before the descriptor is closed, since it polls it until then.
    stop = true;
    reader.join();
    close(fd);
  }
};

void StoppedStream(benchmark::State &state) {
  SimulatedClock clock;
  ExternalStreamManager pipes(clock);
  pipes.GetPipe("NearRes");
  for (auto _ : state) benchmark::DoNotOptimize(pipes.IsRunning("NearRes"));
}

void EncodeAndSend(benchmark::State &state) {
  OneThread();
  const int cols = state.range(0), rows = state.range(1), level = state.range(2);
  const int fps = 23;
  // Eight frames are drawn ahead and pushed in rotation, which keeps the drawing out of the
  // measurement.
  std::vector<cv::Mat> drawn;
  const Overlays o(cols, rows);
  for (int i = 0; i < 8; ++i) {
    cv::Mat out;
    Draw(Frame(cols, rows, i), out, o, true, true, true, true, true, true);
    drawn.push_back(out);
  }
  Counter counter;
  SimulatedClock clock;
  StreamPipe pipe(clock);
  pipe.SetSource({cols, rows, level, fps, 16});
  pipe.SetNetwork({"127.0.0.1", counter.port, 1316});
  if (!pipe.Open()) {
    state.SkipWithError("the pipeline did not open");
    return;
  }
  long frames = 0;
  for (auto _ : state) {
    // Simulated time advances one frame period, about 43.5 ms at 23 fps, however quickly the loop
    // really pushes.
    clock.AdvanceMs(1000.0 / fps);
    pipe.Push(drawn[frames++ % drawn.size()]);
  }
  pipe.Close();  // waits for the pipeline to drain
  // Gives the counter's thread time to take in the last datagrams before the total is read.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // The rate is over stream time, not wall time: 60 frames at 23 fps last 2.61 s, so 326,087 bytes
  // received give about 1000 kbit/s.
  state.counters["kbit_per_s"] = counter.bytes * 8.0 / (frames / double(fps)) / 1000.0;
  // Each level halves the width: 2448 becomes 153 at level 4.
  state.counters["width"] = cols >> level;
}

void GuiCallWait(benchmark::State &state) {
  OneThread();
  const int cols = state.range(0), rows = state.range(1);
  Counter counter;
  SimulatedClock clock;
  ExternalStreamManager pipes(clock);
  pipes.GetPipe("NearRes");
  pipes.SetSourceSize("NearRes", QSize(cols, rows));
  pipes.SetSourceFrameRate("NearRes", 1000);  // every frame passes
  if (!pipes.Start("NearRes", "127.0.0.1", counter.port)) {
    state.SkipWithError("the pipeline did not open");
    return;
  }
  cv::Mat drawn;
  const Overlays o(cols, rows);
  Draw(Frame(cols, rows), drawn, o, true, true, true, true, true, true);
  std::atomic<bool> stop{false};
  std::thread acquisition([&] {
    while (!stop) {
      // One simulated millisecond per push matches the source rate of 1000 set above, while the
      // real pace comes from the sleep.
      clock.AdvanceMs(1);
      pipes.Push("NearRes", drawn);
      std::this_thread::sleep_for(std::chrono::milliseconds(40));  // a camera at 25 Hz
    }
  });
  // The maximum is kept because a few calls that wait for a frame write would vanish in an
  // average.
  double longest = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(pipes.GetNetworkPort("NearRes"));
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    longest = std::max(longest, ms);
    // Spreads 400 calls over at least 200 ms, long enough to meet several pushes. The sleep also
    // counts in the benchmark's own time, so longest_wait_ms is the figure to read.
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  // The thread uses the clock, the pipes and the picture by reference, so it is joined before the
  // pipes stop and these locals go away.
  stop = true;
  acquisition.join();
  pipes.StopAll();
  state.counters["longest_wait_ms"] = longest;
}

}  // namespace

BENCHMARK(HandlerDraw)->Args({2448, 2048})->Args({1224, 1024})->Unit(benchmark::kMillisecond);
BENCHMARK(Colouring)
    ->Args({2448, 2048, 0})
    ->Args({2448, 2048, 1})
    ->Args({1224, 1024, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Profiles)->Args({2448, 2048})->Args({1224, 1024})->Unit(benchmark::kMillisecond);
BENCHMARK(Rulers)->Args({2448, 2048})->Args({1224, 1024})->Unit(benchmark::kMillisecond);
BENCHMARK(StoppedStream);
// The iteration count is fixed so that every level encodes the same 60 frames and the bitrates
// compare.
BENCHMARK(EncodeAndSend)
    ->ArgsProduct({{2448}, {2048}, {0, 1, 2, 3, 4}})
    ->Args({1224, 1024, 0})
    ->Args({1224, 1024, 1})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(GuiCallWait)->Args({2448, 2048})->Iterations(400)->UseRealTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
  orvanta_test::IsolateEnvironment();
  int code = 0;
  {
    // The inner scope destroys the application before the isolated environment is removed. An
    // unrecognized argument skips the run but still passes through this clean-up, returning 1.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) code = 1;
    if (code == 0) benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  }
  orvanta_test::RemoveIsolatedEnvironment();
  return code;
}

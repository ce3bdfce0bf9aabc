// The window program's memory with a large image: opens a synthetic cell bitmap through the
// program's own open (offscreen), labels a cell by hand, runs the automatic recognition, and
// reports the resident memory above the idle program, per pixel, after each step and at its
// peak (VmHWM). The frame the window presents is composed after each step, as a repaint does.
//
// GUI_MEMORY_SIDE sets the image side (default 8192). Not a timed benchmark: one pass, figures
// on stdout.
#include <QApplication>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/ostrana_app.h"
#include "platform/handlers.h"
#include "view/ostrana_view.h"

namespace {

// A pale, noisy background with round cells in shades of red, written row by row from the
// bottom, as a 24-bit bitmap stores them. Cells are kept per row band so that little memory is
// needed beside the file.
bool WriteCellsBmp(const std::string& path, int side)
{
    struct Cell {
        int x, y, r, red, green, blue;
    };
    std::mt19937 rng(77);
    std::vector<Cell> cells;
    const int count = static_cast<int>(static_cast<long long>(side) * side / 1400);
    for (int k = 0; k < count; ++k)
        cells.push_back({static_cast<int>(rng() % side), static_cast<int>(rng() % side), 3 + static_cast<int>(rng() % 10),
                         150 + static_cast<int>(rng() % 40), 40 + static_cast<int>(rng() % 30),
                         50 + static_cast<int>(rng() % 30)});
    std::sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) { return a.y < b.y; });
    const int rowBytes = (side * 3 + 3) & ~3;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    unsigned char header[54] = {'B', 'M'};
    const auto put32 = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            header[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    const auto imageBytes = static_cast<std::uint32_t>(static_cast<std::size_t>(rowBytes) * side);
    put32(2, 54 + imageBytes);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(side));
    put32(22, static_cast<std::uint32_t>(side));
    header[26] = 1;
    header[28] = 24;
    put32(34, imageBytes);
    bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header;
    std::vector<unsigned char> row(static_cast<std::size_t>(rowBytes));
    std::uniform_int_distribution<int> jitter(-10, 10);
    for (int y = side - 1; ok && y >= 0; --y) {
        for (int x = 0; x < side; ++x) {
            row[3 * x] = static_cast<unsigned char>(215 + jitter(rng));
            row[3 * x + 1] = static_cast<unsigned char>(225 + jitter(rng));
            row[3 * x + 2] = static_cast<unsigned char>(225 + jitter(rng));
        }
        const auto first = std::lower_bound(cells.begin(), cells.end(), y - 12,
                                            [](const Cell& c, int v) { return c.y < v; });
        for (auto c = first; c != cells.end() && c->y <= y + 12; ++c) {
            const int dy = y - c->y;
            if (dy * dy > c->r * c->r)
                continue;
            for (int x = std::max(0, c->x - c->r); x <= std::min(side - 1, c->x + c->r); ++x)
                if ((x - c->x) * (x - c->x) + dy * dy <= c->r * c->r) {
                    row[3 * x] = static_cast<unsigned char>(c->blue);
                    row[3 * x + 1] = static_cast<unsigned char>(c->green);
                    row[3 * x + 2] = static_cast<unsigned char>(c->red + jitter(rng));
                }
        }
        ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
    }
    return std::fclose(f) == 0 && ok;
}

// VmRSS or VmHWM of this process, in bytes.
long long StatusBytes(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::atoll(line.c_str() + prefix.size()) * 1024;
    return -1;
}

class SilentProgress final : public RunProgress {
public:
    void SetProgress(int) override {}
    bool PumpMessages() override { return false; }
};

} // namespace

int main(int argc, char** argv)
{
    const char* env = std::getenv("GUI_MEMORY_SIDE");
    const int side = env ? std::max(64, std::atoi(env)) : 8192;
    char dir[] = "/tmp/ostrana_gui_memory_XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    const std::string path = std::string(dir) + "/cells.bmp";
    // Written by a child, so that nothing of the writing counts in this process's peak.
    const pid_t child = fork();
    if (child == 0)
        _exit(WriteCellsBmp(path, side) ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    // A message would wait for an answer: it is printed instead.
    platform::SetMessageBoxHandler([](QWidget*, const QString& text, const QString&, const QString&) {
        std::printf("message: %s\n", text.toStdString().c_str());
    });
    COstranaApp app;
    if (!app.InitInstance())
        return 1;
    app.NewImageWindow();
    QApplication::processEvents();
    const double pixels = static_cast<double>(side) * side;
    const long long idle = StatusBytes("VmRSS");
    const long long idlePeak = StatusBytes("VmHWM");
    const auto report = [&](const char* step) {
        std::printf("%-34s resident %6.2f B/px   peak %6.2f B/px\n", step,
                    static_cast<double>(StatusBytes("VmRSS") - idle) / pixels,
                    static_cast<double>(std::max(0LL, StatusBytes("VmHWM") - idle)) / pixels);
    };
    std::printf("image %d x %d (%.1f MP), idle program %.0f MiB (peak %.0f MiB)\n", side, side, pixels / 1e6,
                static_cast<double>(idle) / 1048576.0, static_cast<double>(idlePeak) / 1048576.0);

    if (!app.OpenImageFile(QString::fromStdString(path)))
        return 1;
    COstranaView* view = app.FindImageView();
    QApplication::processEvents();
    view->PresentedFrame();
    report("opened, frame presented");

    // A hand-labelled cell: the first pixel deep inside a cell.
    app.m_mode = MODE_MANUAL;
    const std::size_t n = static_cast<std::size_t>(side) * side;
    const auto red = [&](std::size_t i) { return i < n && app.m_red[i] < 200 && app.m_green[i] < 80; };
    std::size_t at = static_cast<std::size_t>(side) * 4;
    while (at < n && !(red(at) && red(at - 2) && red(at + 2) && red(at - 2 * side) && red(at + 2 * side)))
        ++at;
    if (at < n)
        app.Flow().RecognizeManual(static_cast<int>(at % side), static_cast<int>(at / side));
    QApplication::processEvents();
    view->PresentedFrame();
    std::printf("manual regions %d\n", app.m_manual.count);
    report("manual cell labelled");

    app.m_mode = MODE_AUTO;
    app.m_targetColor = {170, 50, 60};
    SilentProgress progress;
    app.Flow().RunAutomatic(progress);
    QApplication::processEvents();
    view->PresentedFrame();
    std::printf("automatic regions %d\n", app.m_auto.count);
    report("automatic run");

    app.m_mode = MODE_MANUAL;
    if (at < n)
        app.Flow().RecognizeManual(static_cast<int>(at % side), static_cast<int>(at / side));
    QApplication::processEvents();
    view->PresentedFrame();
    report("manual again");

    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}

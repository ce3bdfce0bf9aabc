// One big piece of real work in the window program on the offscreen platform, run once by
// scripts/big-work (not a Google Benchmark: one pass is the measure): the image given is
// opened through the menu, analysed in Mode 1 (clicks) and Mode 2 (a run) without and then with
// a search area, cleared and closed. After each step it prints the step's time and the peak
// resident memory the step reached (the kernel's high-water mark, reset before each step).
//
//     gui_big_work_bench IMAGE CELL_X,CELL_Y SPACING
//
// CELL_X, CELL_Y is the centre of a cell; cells repeat every SPACING pixels both ways.
#include <QApplication>
#include <QFileInfo>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "app/main_frame.h"
#include "app/ostrana_app.h"
#include "platform/handlers.h"
#include "platform/thread_pool.h"
#include "res/resource_ids.h"
#include "view/ostrana_view.h"

namespace {

long StatusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    return -1;
}

// Resets the high-water mark of the resident set to the current size.
void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

long g_overallPeak = 0;
std::chrono::steady_clock::time_point g_start;

void Begin()
{
    ResetPeak();
    g_start = std::chrono::steady_clock::now();
}
void End(const char* step)
{
    QApplication::processEvents();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - g_start).count();
    const long peak = StatusKiB("VmHWM");
    g_overallPeak = std::max(g_overallPeak, peak);
    std::printf("%-34s %8.2f s   peak RSS %8.1f MiB   now %8.1f MiB\n", step, seconds, peak / 1024.0,
                StatusKiB("VmRSS") / 1024.0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s IMAGE CELL_X,CELL_Y SPACING\n", argv[0]);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    int cx = 0, cy = 0;
    std::sscanf(argv[2], "%d,%d", &cx, &cy);
    const int spacing = std::atoi(argv[3]);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Begin();
    QApplication qapp(argc, argv);
    platform::StartPaintThreads(); // as the program's main() does
    // Clicks outside the search area are refused with a message: counted, not shown.
    int messages = 0;
    QString lastMessage;
    platform::SetMessageBoxHandler([&](QWidget*, const QString& text, const QString&, const QString& informative) {
        ++messages;
        lastMessage = text + " " + informative;
    });
    platform::SetOpenFileHandler([path](QWidget*, const platform::OpenFileRequest&) {
        return std::optional<platform::OpenFileResult>({path, QFileInfo(path).fileName()});
    });
    long count = 0;
    {
        COstranaApp app;
        if (!app.InitInstance())
            return 1;
        End("start-up");

        Begin();
        app.MainFrame()->DispatchCommand(res::ID_FILE_OPEN_NOIMAGE);
        End("open");
        if (!app.m_imageLoaded) {
            std::printf("not opened: %s\n", qPrintable(lastMessage));
            return 1;
        }
        const int w = app.m_width, h = app.m_height;
        Workflow& flow = app.Flow();

        auto clicks = [&](const char* step) {
            Begin();
            app.m_mode = MODE_MANUAL;
            for (int k = 0; k < 20; ++k)
                flow.RecognizeManual(cx + spacing * ((k % 5) * 9 % (w / spacing)),
                                     cy + spacing * ((k / 5) * 11 % (h / spacing)));
            End(step);
            count += app.m_manual.count;
        };
        auto run = [&](const char* step) {
            Begin();
            app.m_mode = MODE_AUTO;
            flow.PickTargetColor(cx, cy);
            app.RunAutomaticRecognition();
            End(step);
            count += app.m_auto.count;
            std::printf("%-34s %ld regions\n", "", static_cast<long>(app.m_auto.count));
        };
        clicks("Mode 1: 20 clicks");
        run("Mode 2: run");
        Begin();
        const int points[][2] = {{w / 10, h / 10}, {w / 2, h / 20}, {9 * w / 10, h / 10},
                                 {9 * w / 10, 9 * h / 10}, {w / 2, 19 * h / 20}, {w / 10, 9 * h / 10}};
        for (const auto& p : points)
            flow.AddAreaPoint(p[0], p[1]);
        flow.CloseSearchArea();
        End("search area closed");
        clicks("Mode 1: 20 clicks in the area");
        run("Mode 2: run in the area");
        Begin();
        flow.ClearAll();
        flow.ClearSearchArea();
        End("cleared");
        Begin();
    }
    End("closed");
    std::printf("overall peak RSS %.1f MiB; %ld results in all; %d messages\n", g_overallPeak / 1024.0, count,
                messages);
    return 0;
}

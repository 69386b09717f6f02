// gtest first: Xlib's macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

// The real program under the virtual display, closed by its window's close button while
// "Run Generations" is going. There is no window manager under Xvfb, so the test sends the
// close request itself, as a window manager would: a WM_DELETE_WINDOW client message.

namespace
{
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Hang guards only: the program normally needs a fraction of them.
constexpr auto kStartGuard = std::chrono::seconds(120);
constexpr auto kRunGuard = std::chrono::seconds(120);
constexpr auto kExitGuard = std::chrono::seconds(60);

// "Data" alone in the top right, the other windows out of its way.
constexpr int kDataX = 500;
constexpr int kDataY = 40;
constexpr const char* kLayout = "[Window][Data]\nPos=500,40\nSize=450,400\nCollapsed=0\n\n"
                                "[Window][Configure]\nPos=10,10\nSize=420,420\nCollapsed=0\n\n"
                                "[Window][Test]\nPos=10,440\nSize=420,240\nCollapsed=0\n\n"
                                "[Window][Racer Editor]\nPos=500,460\nSize=300,200\nCollapsed=0\n";
// The centre of "Run Generations" with the default font (7 pixels a character) and style:
// title bar 19, padding 8, "Run Generation" 14 characters + 8, spacing 8, then 15 characters + 8.
constexpr int kButtonX = kDataX + 8 + (14 * 7 + 8) + 8 + (15 * 7 + 8) / 2;
constexpr int kButtonY = kDataY + 19 + 8 + 19 / 2;

int ThreadCount(pid_t pid)
{
    int count = 0;
    std::error_code error;
    for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error);
         !error && it != fs::directory_iterator(); it.increment(error))
        ++count;
    return count;
}

// The top-level window of process pid titled name (GLFW sets _NET_WM_PID), or 0.
Window FindWindowOf(Display* display, pid_t pid, const char* name)
{
    Window root = DefaultRootWindow(display);
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, root, &root, &parent, &children, &count) == 0)
        return 0;
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        char* title = nullptr;
        const bool named = XFetchName(display, children[i], &title) != 0 && title != nullptr &&
                           std::string(title) == name;
        if (title != nullptr)
            XFree(title);
        if (!named)
            continue;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long remaining = 0;
        unsigned char* value = nullptr;
        if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type,
                               &format, &items, &remaining, &value) == Success &&
            value != nullptr)
        {
            if (items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(value)) == pid)
                found = children[i];
            XFree(value);
        }
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

void SendCloseRequest(Display* display, Window window)
{
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

bool Exited(pid_t pid, int& status)
{
    return waitpid(pid, &status, WNOHANG) == pid;
}

class WorkbenchProcess
{
public:
    pid_t pid = -1;
    fs::path directory;

    // Starts the program in a fresh directory holding its images and the layout above.
    bool Start()
    {
        char pattern[] = "/tmp/workbench-close-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return false;
        directory = pattern;
        const fs::path bin = fs::path(WORKBENCH_BINARY_DIR) / "bin";
        for (const char* image : {"white.png", "bird.png", "minecart.png", "car.png"})
            fs::create_symlink(bin / image, directory / image);
        // The layout is read from the user's configuration folder: this test's own.
        fs::create_directories(directory / "config" / "workbench");
        std::ofstream(directory / "config" / "workbench" / "imgui.ini") << kLayout;

        const std::string program = (bin / "workbench").string();
        const std::string sanitizerOptions = ChildSanitizerOptions();
        // The driver is unloaded at exit, so LeakSanitizer cannot tell its leftovers from ours
        // there; leaks are checked in this test program instead, where the driver stays loaded.
        const char* addressGiven = std::getenv("ASAN_OPTIONS");
        const std::string addressOptions =
            std::string(addressGiven != nullptr ? addressGiven : "") + ":detect_leaks=0";
        pid = fork();
        if (pid == 0)
        {
            if (chdir(directory.c_str()) != 0)
                _exit(127);
            if (!sanitizerOptions.empty())
                setenv("TSAN_OPTIONS", sanitizerOptions.c_str(), 1);
            setenv("ASAN_OPTIONS", addressOptions.c_str(), 1);
            setenv("XDG_CONFIG_HOME", (directory / "config").c_str(), 1);
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid > 0;
    }

    // Under ThreadSanitizer the program's shut-down unloads the OpenGL driver, and TSan stops
    // a program whose "called_from_lib" suppressions name an unloaded library. The program gets
    // the same suppressions without those lines; every other option stays.
    std::string ChildSanitizerOptions() const
    {
        const char* given = std::getenv("TSAN_OPTIONS");
        if (given == nullptr)
            return "";
        std::string options = given;
        const std::string key = "suppressions=";
        const size_t at = options.find(key);
        if (at == std::string::npos)
            return options;
        const size_t start = at + key.size();
        const size_t end = std::min(options.find(':', start), options.size());
        std::ifstream original(options.substr(start, end - start));
        const fs::path filtered = directory / "tsan.supp";
        std::ofstream copy(filtered);
        for (std::string line; std::getline(original, line);)
        {
            if (line.rfind("called_from_lib:", 0) != 0)
                copy << line << '\n';
        }
        return options.replace(start, end - start, filtered.string());
    }

    ~WorkbenchProcess()
    {
        int status = 0;
        if (pid > 0 && !Exited(pid, status))
        {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        std::error_code error;
        if (!directory.empty())
            fs::remove_all(directory, error);
    }
};
} // namespace

TEST(WorkbenchProgram, ClosingTheWindowDuringARunEndsTheProgramWithStatusZero)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "needs a display";
    WorkbenchProcess workbench;
    ASSERT_TRUE(workbench.Start());

    Window window = 0;
    int status = 0;
    for (const auto start = Clock::now(); window == 0 && Clock::now() - start < kStartGuard;)
    {
        ASSERT_FALSE(Exited(workbench.pid, status)) << "the program ended at start-up";
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        window = FindWindowOf(display, workbench.pid, "hello there");
    }
    ASSERT_NE(window, 0u) << "no window \"hello there\"";

    // Start-up and the driver start threads of their own: the idle count is the one that holds
    // for a whole second.
    int idleThreads = ThreadCount(workbench.pid);
    bool settled = false;
    for (auto held = Clock::now(), start = held; !settled && Clock::now() - start < kStartGuard;)
    {
        ASSERT_FALSE(Exited(workbench.pid, status)) << "the program ended at start-up";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const int threads = ThreadCount(workbench.pid);
        if (threads != idleThreads)
        {
            idleThreads = threads;
            held = Clock::now();
        }
        settled = Clock::now() - held >= std::chrono::seconds(1);
    }
    ASSERT_TRUE(settled) << "the thread count never settled after start-up";

    // Another program's window may cover ours on a shared display.
    XRaiseWindow(display, window);
    XFlush(display);
    int originX = 0;
    int originY = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &originX, &originY,
                          &child);
    const std::string click = "xdotool mousemove --sync " + std::to_string(originX + kButtonX) +
                              " " + std::to_string(originY + kButtonY) + " click 1";

    // A generation runs on the run thread and ten episode threads; click until they show.
    bool running = false;
    for (const auto start = Clock::now(); !running && Clock::now() - start < kRunGuard;)
    {
        ASSERT_EQ(std::system(click.c_str()), 0) << click;
        for (const auto clicked = Clock::now();
             !running && Clock::now() - clicked < std::chrono::seconds(3);)
        {
            running = ThreadCount(workbench.pid) >= idleThreads + 11;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_FALSE(Exited(workbench.pid, status)) << "the program ended during the run";
    }
    ASSERT_TRUE(running) << "\"Run Generations\" did not start a run (" << idleThreads
                         << " threads when idle, " << ThreadCount(workbench.pid) << " now)";

    SendCloseRequest(display, window);
    bool exited = false;
    for (const auto start = Clock::now(); !exited && Clock::now() - start < kExitGuard;)
    {
        exited = Exited(workbench.pid, status);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    XCloseDisplay(display);
    ASSERT_TRUE(exited) << "the program did not end after the close request";
    workbench.pid = -1;
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

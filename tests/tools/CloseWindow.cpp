// close_window PID: waits for the top-level window of process PID and asks it to close, as a
// window manager's close button does (there is none under Xvfb): a WM_DELETE_WINDOW message.
// Exits 0 once sent; 1 when the process ends or shows no window within the guard.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>

namespace
{
// A hang guard only: the program shows its window in a few seconds.
constexpr auto kWindowGuard = std::chrono::seconds(120);
constexpr auto kPoll = std::chrono::milliseconds(50);

// The top-level window whose _NET_WM_PID (set by GLFW) is pid, or 0.
Window FindWindowOf(Display* display, long pid)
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
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long remaining = 0;
        unsigned char* value = nullptr;
        if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                               &remaining, &value) == Success &&
            value != nullptr)
        {
            if (items == 1 && static_cast<long>(*reinterpret_cast<unsigned long*>(value)) == pid)
                found = children[i];
            XFree(value);
        }
    }
    if (children != nullptr)
        XFree(children);
    return found;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: close_window PID\n");
        return 2;
    }
    const long pid = std::strtol(argv[1], nullptr, 10);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
    {
        std::fprintf(stderr, "close_window: cannot open the display\n");
        return 1;
    }
    const auto deadline = std::chrono::steady_clock::now() + kWindowGuard;
    Window window = 0;
    while ((window = FindWindowOf(display, pid)) == 0)
    {
        if (kill(static_cast<pid_t>(pid), 0) != 0 || std::chrono::steady_clock::now() > deadline)
        {
            std::fprintf(stderr, "close_window: process %ld ended or showed no window\n", pid);
            XCloseDisplay(display);
            return 1;
        }
        std::this_thread::sleep_for(kPoll);
    }
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}

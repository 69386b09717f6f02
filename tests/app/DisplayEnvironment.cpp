// gtest first: Xlib's macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <string>

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <link.h>

#include "tests/app/AppFixture.h"

namespace
{
// An X server resets when its last client leaves, and refuses connections while it does. Each
// test opens and closes its own workbench window, so this program holds one connection of its
// own for as long as it runs.
class DisplayKeepAlive : public ::testing::Environment
{
public:
    void SetUp() override { display = XOpenDisplay(nullptr); }
    void TearDown() override
    {
        if (display != nullptr)
            XCloseDisplay(display);
        display = nullptr;
    }

private:
    Display* display = nullptr;
};

[[maybe_unused]] ::testing::Environment* const keepAlive =
    ::testing::AddGlobalTestEnvironment(new DisplayKeepAlive);

int PinLibrary(dl_phdr_info* info, size_t, void*)
{
    const std::string path = info->dlpi_name != nullptr ? info->dlpi_name : "";
    if (path.find("/dri/") != std::string::npos || path.find("libGLX_mesa") != std::string::npos ||
        path.find("libgallium") != std::string::npos)
        dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}
} // namespace

#if defined(__SANITIZE_THREAD__)
// Every workbench window takes a few of the software driver's locks that ThreadSanitizer never
// sees released, and its lock-order checker stops the program once 64 are held. The checker is
// the only thing switched off; race detection stays on (the driver's races are suppressed by
// library in tests/tsan.supp). TSAN_OPTIONS from the environment still apply on top.
extern "C" const char* __tsan_default_options()
{
    return "detect_deadlocks=0";
}
#endif

void PinGraphicsDriver()
{
    static bool pinned = false;
    if (pinned)
        return;
    pinned = true;
    dl_iterate_phdr(PinLibrary, nullptr);
}

// gtest first: Xlib's macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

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
} // namespace

#include <exception>
#include <iostream>
#include <memory>

#include "app/Application.h"
#include "session/OutputFile.h"

int main()
{
    // Before the window opens any file: the files the workbench saves must not take the place
    // of a closed standard stream.
    OpenStandardDescriptors();

    // Start-up fails only when no window can be made, nearly always for want of a display: say
    // so, and leave like any program that refuses to start rather than with a core dump.
    std::unique_ptr<Application> app;
    try
    {
        app = std::make_unique<Application>(CalendarSeed());
    }
    catch (const std::exception& error)
    {
        std::cerr << error.what() << " (no display: is DISPLAY set? For runs without a window use `evolve`)"
                  << std::endl;
        return 1;
    }
    app->Run();
    return 0;
}

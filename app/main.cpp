#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/CommandLine.h"
#include "session/OutputFile.h"
#include "version/ProgramVersion.h"

int main(int argc, char** argv)
{
    // Before the window opens any file: the files the workbench saves must not take the place
    // of a closed standard stream.
    OpenStandardDescriptors();

    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const WorkbenchCommandLine commandLine = ParseWorkbenchCommandLine(arguments);
    if (!commandLine.error.empty())
    {
        std::cerr << "workbench: " << commandLine.error << std::endl;
        return 2;
    }
    if (commandLine.showHelp || commandLine.showVersion)
    {
        std::cout << (commandLine.showHelp ? WorkbenchUsage() : ProgramVersionLine("workbench") + "\n")
                  << std::flush;
        return std::cout ? 0 : 1;
    }

    // Start-up fails only when no window can be made; the message carries GLFW's own reason
    // (no display, a display that does not answer, a driver without OpenGL 3.3), and the program
    // leaves like any that refuses to start rather than with a core dump.
    std::unique_ptr<Application> app;
    try
    {
        app = std::make_unique<Application>(CalendarSeed());
    }
    catch (const std::exception& error)
    {
        std::cerr << "workbench: " << error.what() << "; for runs without a window use `evolve`" << std::endl;
        return 1;
    }
    app->Run();
    return 0;
}

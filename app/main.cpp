#include "app/Application.h"
#include "session/OutputFile.h"

int main()
{
    // Before the window opens any file: the files the workbench saves must not take the place
    // of a closed standard stream.
    OpenStandardDescriptors();
    Application app;
    app.Run();
    return 0;
}

#pragma once

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/Application.h"
#include "app/ConfigureWindow.h"
#include "app/DataWindow.h"
#include "app/TestWindow.h"
#include "tests/app/AppFixture.h"

// Drives the three tool windows of an Application the way a user would, inside the test process:
// GUI-only frames (the three windows, no scene, nothing rendered) with the mouse and keys that
// the test chooses. Widgets are found by hovering: the GUI marks the item under the mouse as
// hovered, disabled items included, so a scan of a window finds where an item is drawn.
class GuiDriver
{
public:
    explicit GuiDriver(Application& app) : app(app) {}

    // Fixed places for the windows, so that they do not overlap.
    void PlaceWindows()
    {
        // Two frames first: a window still measuring its size is put back against its edge, as if
        // nobody had moved it.
        Frame();
        Frame();
        ImGui::SetWindowPos("Configure", ImVec2(10, 10));
        ImGui::SetWindowSize("Configure", ImVec2(420, 480));
        ImGui::SetWindowPos("Data", ImVec2(440, 10));
        ImGui::SetWindowSize("Data", ImVec2(550, 440));
        ImGui::SetWindowPos("Test", ImVec2(10, 500));
        ImGui::SetWindowSize("Test", ImVec2(300, 240));
        Frame();
        Frame();
    }

    // One GUI frame: the three windows (and "Files" when drawFiles) with the mouse at mouse, the
    // left button down or up.
    void Frame(bool down = false)
    {
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        io.KeyCtrl = ctrl;
        for (int key : keysDown)
            if (key >= 0)
                io.KeysDown[key] = true;
        ImGui::NewFrame();
        // As the application's own frame does: a build that has ended is finished first.
        app.TakeFinishedBuild();
        CaptureText(ConfigureWindow::Draw);
        CaptureText(DataWindow::Draw);
        CaptureText(TestWindow::Draw);
        if (drawFiles)
            CaptureText(FilesWindow::Draw);
        // No time passes in these frames: the preview steps only on "Step".
        app.frameSeconds = 0.0f;
        app.StepPreview();
        ImGui::EndFrame();
        for (int& key : keysDown)
        {
            if (key >= 0)
                io.KeysDown[key] = false;
            key = -1;
        }
    }

    // The text the last frame showed, in drawing order: each window's, up to and with the tooltip
    // it shows, if any (CaptureText). Filled by frames while captureText is set.
    bool captureText = false;
    std::string text;

    // The text of one frame with the pointer at at.
    std::string TextWithPointerAt(ImVec2 at)
    {
        mouse = at;
        text.clear();
        captureText = true;
        Frame();
        captureText = false;
        return text;
    }

    // Frames until the build a click started has ended and been finished.
    void WaitForBuild()
    {
        app.run.state.WaitForRunEnd();
        Frame();
        ASSERT_FALSE(app.BuildInProgress());
    }

    // The ID that item label has in window windowName (items outside any PushID).
    static ImGuiID ItemId(const char* windowName, const char* label)
    {
        ImGuiWindow* window = ImGui::FindWindowByName(windowName);
        return window != nullptr ? window->GetID(label) : 0;
    }

    // Where the item id of window windowName is drawn: a point that hovers it. Scans the window.
    bool Find(const char* windowName, ImGuiID id, ImVec2& at)
    {
        // Where the item was last found, if it is still there.
        for (const Found& found : foundItems)
            if (found.id == id)
            {
                mouse = found.at;
                Frame();
                if (ImGui::GetCurrentContext()->HoveredId == id)
                {
                    at = found.at;
                    return true;
                }
            }
        // A window that has just appeared (a popup) takes its size over the next frames.
        Frame();
        Frame();
        ImGuiWindow* window = ImGui::FindWindowByName(windowName);
        if (window == nullptr)
            return false;
        const ImVec2 min = window->Pos;
        const ImVec2 max(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y);
        for (float y = min.y + 2; y < max.y; y += 5)
            for (float x = min.x + 10; x < max.x; x += 12)
            {
                mouse = ImVec2(x, y);
                Frame();
                if (ImGui::GetCurrentContext()->HoveredId == id)
                {
                    at = mouse;
                    foundItems.push_back(Found{id, at});
                    return true;
                }
            }
        return false;
    }

    bool Find(const char* windowName, const char* label, ImVec2& at)
    {
        return Find(windowName, ItemId(windowName, label), at);
    }

    // Moves there, presses and releases the left button.
    void ClickAt(ImVec2 at)
    {
        mouse = at;
        Frame();
        Frame(true);
        Frame();
        ctrl = false;
    }

    // Finds the item and clicks it; fails the test when it is not drawn.
    void Click(const char* windowName, const char* label)
    {
        ImVec2 at;
        ASSERT_TRUE(Find(windowName, label, at)) << "\"" << label << "\" not found in \"" << windowName << "\"";
        ClickAt(at);
    }

    // Ctrl+click on a slider or a click in a field, then types text and Enter.
    void TypeInto(const char* windowName, const char* label, const char* text, bool withCtrl)
    {
        ImVec2 at;
        ASSERT_TRUE(Find(windowName, label, at)) << "\"" << label << "\" not found in \"" << windowName << "\"";
        TypeAt(at, text, withCtrl);
    }

    void TypeAt(ImVec2 at, const char* text, bool withCtrl)
    {
        mouse = at;
        ctrl = withCtrl;
        Frame();
        Frame(true);
        Frame();
        ctrl = false;
        // Select what the field holds, so that the text replaces it.
        ctrl = true;
        Press(ImGuiKey_A);
        ctrl = false;
        for (const char* c = text; *c != '\0'; ++c)
        {
            ImGui::GetIO().AddInputCharacter(static_cast<unsigned int>(*c));
            Frame();
        }
        Press(ImGuiKey_Enter);
        Frame();
    }

    // One frame with the key of the GUI's key map held down.
    void Press(ImGuiKey key)
    {
        keysDown[0] = ImGui::GetIO().KeyMap[key];
        Frame();
        Frame();
    }

    // Real frames (scene, rendering, the preview request of a finished run) until done() or
    // the time runs out.
    template <class Done>
    bool RunFramesUntil(Done done, std::chrono::seconds limit = std::chrono::seconds(120))
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            app.RunFrame();
        }
        return true;
    }

    // The ID of an item pushed under parent: a label, or an index (PushID(int)).
    static ImGuiID ChildId(ImGuiID parent, const char* label) { return ImHashStr(label, 0, parent); }
    static ImGuiID ChildId(ImGuiID parent, int index) { return ImHashData(&index, sizeof(index), parent); }

    // The popup that is open on top, or null.
    static ImGuiWindow* OpenPopup()
    {
        ImGuiContext& g = *ImGui::GetCurrentContext();
        if (g.OpenPopupStack.Size == 0)
            return nullptr;
        return g.OpenPopupStack.back().Window;
    }

    // The ID of the popup that is open on top, or 0.
    static ImGuiID OpenPopupId()
    {
        ImGuiContext& g = *ImGui::GetCurrentContext();
        return g.OpenPopupStack.Size == 0 ? 0 : g.OpenPopupStack.back().PopupId;
    }

    ImVec2 mouse{-1000.0f, -1000.0f};
    bool drawFiles = false; // "Files" too, where the program puts it

private:
    // Draws a window, adding its text to text while captureText is set. The GUI's log ends with
    // the first window that ends, a tooltip included, and hands what it gathered to the
    // clipboard: so a window's text after the tooltip it shows is left out.
    void CaptureText(void (*draw)(Application&))
    {
        if (!captureText)
        {
            draw(app);
            return;
        }
        ImGuiIO& io = ImGui::GetIO();
        const auto setClipboard = io.SetClipboardTextFn;
        void* const clipboardData = io.ClipboardUserData;
        io.SetClipboardTextFn = [](void* user, const char* logged) { static_cast<std::string*>(user)->append(logged); };
        io.ClipboardUserData = &text;
        ImGui::LogToClipboard();
        draw(app);
        ImGui::LogFinish();
        text += "\n";
        io.SetClipboardTextFn = setClipboard;
        io.ClipboardUserData = clipboardData;
    }

    struct Found
    {
        ImGuiID id;
        ImVec2 at;
    };

    Application& app;
    std::vector<Found> foundItems;
    bool ctrl = false;
    int keysDown[1] = {-1};
};

// An application whose three windows the test drives, laid out where the driver expects them.
class GuiTest : public AppTest
{
protected:
    std::unique_ptr<GuiDriver> gui;

    void SetUp() override
    {
        AppTest::SetUp();
        gui = std::make_unique<GuiDriver>(*app);
        gui->PlaceWindows();
    }
};

#include "app/ConfigureWindow.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "app/Application.h"
#include "app/ControlHelp.h"
#include "app/WindowLayout.h"
#include "session/GameTable.h"
#include "session/Presets.h"
#include "session/Settings.h"
#include "session/StrategyBridge.h"

namespace ConfigureWindow
{
    namespace
    {
        // The "Game" combo over the game table: the row whose index is gameIndex is shown, and
        // a chosen row's index is written back. True when the user chose another game.
        bool GameCombo(const char* label, int& gameIndex)
        {
            const GameEntry* current = FindGame(gameIndex);
            bool changed = false;
            if (ImGui::BeginCombo(label, current != nullptr ? current->comboText : ""))
            {
                for (const GameEntry& entry : GameTable())
                {
                    const bool selected = entry.index == gameIndex;
                    if (ImGui::Selectable(entry.comboText, selected) && !selected)
                    {
                        gameIndex = entry.index;
                        changed = true;
                    }
                    if (selected)
                        ImGui::SetItemDefaultFocus();
                }
                ImGui::EndCombo();
            }
            return changed;
        }

        // A float row's slider; typed values are kept in range and to the decimals its format
        // shows ("%0.3f": three).
        bool SliderSetting(const SettingRow& row, float& value)
        {
            const float previous = value;
            const float min = static_cast<float>(row.min);
            const float max = static_cast<float>(row.max);
            const ImGuiSliderFlags flags = row.logarithmic ? ImGuiSliderFlags_Logarithmic : ImGuiSliderFlags_None;
            if (!ImGui::SliderFloat(row.label, &value, min, max, row.windowFormat, flags))
                return false;
            const char* point = std::strchr(row.windowFormat, '.');
            const int decimals = point != nullptr && point[1] >= '0' && point[1] <= '9' ? point[1] - '0' : 2;
            value = KeepTypedValue(value, previous, min, max, decimals);
            return value != previous;
        }

        // Whether CMA-ES will keep its whole covariance matrix for the network edited describes.
        void CovarianceNote(const Application& app, const Settings& edited)
        {
            std::vector<int> hidden = edited.hiddenLayerSizes;
            if (hidden.empty())
                hidden.assign(1, app.session.game->GetDefaultHiddenNodes());
            const uint32_t weights =
                NetworkWeightCount(app.session.game->GetInputCount(), hidden, app.session.game->GetOutputCount());
            ImGui::TextDisabled("CMA-ES covariance: %s (%u weights)", CmaEsCovarianceName(weights), weights);
        }

        // Integer widgets edit a 64-bit copy: a number typed beyond the range of int (99999999999)
        // then arrives whole and is clamped, instead of wrapping round to some other number.
        // The row's format names an int ("%d"); the copy is printed with its 64-bit form.
        const char* WideFormat(const char* format, char* buffer, size_t size)
        {
            const std::string_view text(format);
            const size_t at = text.find("%d");
            if (at == std::string_view::npos)
                return format;
            std::snprintf(buffer, size, "%.*s%%lld%s", static_cast<int>(at), format, format + at + 2);
            return buffer;
        }

        // value is written back clamped to [min, max] once the user has changed it.
        bool WideSliderInt(const char* label, int& value, int min, int max, const char* format, ImGuiSliderFlags flags)
        {
            long long wide = value;
            const long long low = min;
            const long long high = max;
            char buffer[32];
            if (!ImGui::SliderScalar(label, ImGuiDataType_S64, &wide, &low, &high,
                                     WideFormat(format, buffer, sizeof(buffer)), flags))
                return false;
            value = static_cast<int>(std::clamp(wide, low, high));
            return true;
        }

        bool WideInputInt(const char* label, int& value, int min, int max)
        {
            long long wide = value;
            const long long step = 1;
            if (!ImGui::InputScalar(label, ImGuiDataType_S64, &wide, &step, &step, "%lld",
                                    ImGuiInputTextFlags_AlwaysOverwrite))
                return false;
            value = static_cast<int>(std::clamp<long long>(wide, min, max));
            return true;
        }

        // Up to kMaxFields fields in one row, like InputScalarN.
        bool WideInputInts(const char* label, std::vector<int>& values, int min, int max)
        {
            constexpr size_t kMaxFields = 8;
            long long wide[kMaxFields] = {};
            const size_t count = std::min(values.size(), kMaxFields);
            for (size_t i = 0; i < count; ++i)
                wide[i] = values[i];
            if (!ImGui::InputScalarN(label, ImGuiDataType_S64, wide, static_cast<int>(count), nullptr, nullptr, "%lld"))
                return false;
            for (size_t i = 0; i < count; ++i)
                values[i] = static_cast<int>(std::clamp<long long>(wide[i], min, max));
            return true;
        }

        // The row's help text as its tooltip says it: capitalised, with the range, unit and
        // default the widget keeps to.
        std::string SettingHelp(const SettingRow& row)
        {
            std::string text = row.help;
            if (!text.empty())
                text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
            const std::string unit = row.unit[0] != '\0' ? std::string(" ") + row.unit : std::string();
            switch (row.kind)
            {
            case SettingKind::Int:
            case SettingKind::Float:
                return text + ": " + RangeText(row) + unit + ", default " + SettingValueText(row, row.defaultValue);
            case SettingKind::Switch:
                return text + ", default " + (row.defaultValue != 0.0 ? "on" : "off");
            case SettingKind::LayerCount:
                return text + ": " + RangeText(row);
            case SettingKind::LayerSizes:
                return text + ": " + RangeText(row) + unit + " each";
            case SettingKind::Choice:
            case SettingKind::Game:
                break;
            }
            return text;
        }

        // The widget of one window row of the settings table, editing edited, with the row's
        // help as its tooltip. True when the user changed the value (the game is switched here,
        // at once).
        bool SettingWidget(Application& app, const SettingRow& row, Settings& edited)
        {
            // The help is shown right after the widget, before any line the widget adds under it.
            const auto help = [&row] { ControlHelp::ItemHelp(SettingHelp(row).c_str()); };
            const int min = static_cast<int>(row.min);
            const int max = static_cast<int>(row.max);
            switch (row.kind)
            {
            case SettingKind::Int:
            {
                int& value = edited.*row.intMember;
                const int previous = value;
                const ImGuiSliderFlags flags = row.logarithmic ? ImGuiSliderFlags_Logarithmic : ImGuiSliderFlags_None;
                const bool changed = WideSliderInt(row.label, value, min, max, row.windowFormat, flags);
                help();
                if (!changed)
                    return false;
                value = KeepTypedValue(value, min, max);
                return value != previous;
            }
            case SettingKind::Float:
            {
                const bool changed = SliderSetting(row, edited.*row.floatMember);
                help();
                return changed;
            }
            case SettingKind::Switch:
            {
                const bool changed = ImGui::Checkbox(row.label, &(edited.*row.boolMember));
                help();
                return changed;
            }
            case SettingKind::Choice:
            {
                const bool changed =
                    ImGui::Combo(row.label, &(edited.*row.intMember), row.choices.data(), row.windowChoices);
                help();
                if (row.intMember == &Settings::algorithm && edited.algorithm == static_cast<int>(Algorithm::CmaEs))
                    CovarianceNote(app, edited);
                return changed;
            }
            case SettingKind::Game:
            {
                int gameIndex = edited.*row.intMember;
                const bool changed = GameCombo(row.label, gameIndex);
                help();
                if (changed)
                {
                    ChangeGame(app, gameIndex);
                    edited = app.session.settings;
                }
                // One line for both counts: the window's height is spent on the settings.
                ImGui::Text("Input nodes: %i, output nodes: %i", app.session.game->GetInputCount(),
                            app.session.game->GetOutputCount());
                return false;
            }
            case SettingKind::LayerCount:
            {
                const bool changed = WideInputInt(row.label, edited.*row.intMember, min, max);
                help();
                if (!changed)
                    return false;
                ChangeHiddenLayerCount(edited);
                return true;
            }
            case SettingKind::LayerSizes:
            {
                const bool changed = WideInputInts(row.label, edited.*row.listMember, min, max);
                help();
                if (changed)
                    ChangeNodesPerLayer(edited);
                return changed;
            }
            }
            return false;
        }

        // The window's rows that need a rebuild (live false) or may change while a population
        // exists (live true), in the table's order; a changed value reaches the session through
        // its one way in.
        void SettingWidgets(Application& app, bool live)
        {
            // Assigned, not built, every frame: the layer list keeps its storage (GUI thread only).
            static Settings edited;
            edited = app.session.settings;
            for (const SettingRow& row : SettingsTable())
            {
                // Another algorithm's rows are hidden: they would change nothing of this run.
                if ((row.surfaces & kInWindow) != 0 && row.live == live && RowApplies(row, edited) &&
                    SettingWidget(app, row, edited))
                    app.session.ChangeSettings(edited);
            }
        }
    }

    Appearance AppearanceOf(const Application& app)
    {
        Appearance appearance;
        // A build in progress reads every setting, as a run reads the live ones.
        appearance.upperLocked = app.evolverConstructed || app.RunInProgress();
        appearance.showConstruct = !app.evolverConstructed;
        appearance.lowerLocked = app.RunInProgress();
        appearance.building = app.BuildInProgress();
        return appearance;
    }

    float KeepTypedValue(float value, float previous, float min, float max, int decimals)
    {
        if (std::isnan(value))
            return previous;
        value = std::clamp(value, min, max);
        float scale = 1.0f;
        for (int i = 0; i < decimals; ++i)
            scale *= 10.0f;
        return std::round(value * scale) / scale;
    }

    int KeepTypedValue(int value, int min, int max)
    {
        return std::clamp(value, min, max);
    }

    void ChangeGame(Application& app, int gameIndex)
    {
        if (app.RunInProgress())
            return;
        app.ResetEvolver();
        app.SwitchGame(gameIndex);
    }

    void ChangeHiddenLayerCount(Settings& settings)
    {
        const SettingRow& count = SettingOfKind(SettingKind::LayerCount);
        settings.hiddenLayerCount = KeepTypedValue(settings.hiddenLayerCount, static_cast<int>(count.min),
                                                   static_cast<int>(count.max));
        settings.hiddenLayerSizes.resize(static_cast<size_t>(settings.hiddenLayerCount), 0);
        ChangeNodesPerLayer(settings);
    }

    void ChangeNodesPerLayer(Settings& settings)
    {
        const SettingRow& nodes = SettingOfKind(SettingKind::LayerSizes);
        for (int& size : settings.hiddenLayerSizes)
            size = KeepTypedValue(size, static_cast<int>(nodes.min), static_cast<int>(nodes.max));
    }

    // New settings from "Reset to default" or "Suggested settings": the population is rebuilt
    // from them.
    void ReplaceSettings(Application& app, const Settings& settings)
    {
        if (app.RunInProgress())
            return; // the build or run under way reads the settings
        app.session.ChangeSettings(settings);
        app.ResetEvolver();
        app.StartBuild(false);
    }

    void ResetToDefault(Application& app)
    {
        Settings defaults = DefaultSettings();
        defaults.gameIndex = app.session.settings.gameIndex;
        defaults.hiddenLayerSizes.assign(1, app.session.game->GetDefaultHiddenNodes());
        ReplaceSettings(app, defaults);
    }

    void ApplySuggested(Application& app)
    {
        Settings suggested = app.session.settings;
        ApplySuggestedSettings(suggested);
        ReplaceSettings(app, suggested);
    }

    void Construct(Application& app)
    {
        if (app.RunInProgress())
            return; // a second click while the first build is under way
        // Sizes above 100 are kept while the user edits; a network is never built with them.
        Settings checked = app.session.settings;
        ChangeNodesPerLayer(checked);
        app.session.ChangeSettings(checked);
        app.StartBuild(true);
    }

    bool RestartAndReconfigure(Application& app)
    {
        if (app.session.evolver.generation != 0 && app.session.evolver.initiated)
            return true;
        app.ResetEvolver();
        return false;
    }

    void ConfirmReconfigure(Application& app)
    {
        app.ResetEvolver();
    }
}

void ConfigureWindow::Draw(Application& app)
{
    using namespace ConfigureWindow;
    using ControlHelp::GreyedSection;
    const Appearance appearance = AppearanceOf(app);
    // Why a part of the window is greyed out: a run or a build in progress first, as it must end
    // before anything else can be done.
    const char* runReason = app.RunLockReason();
    const char* upperReason = runReason;
    if (upperReason == nullptr && appearance.upperLocked)
        upperReason = "Fixed while a population exists: press \"Restart and Reconfigure\" first";

    PlaceToolWindow(ToolWindow::Configure);
    ImGui::Begin("Configure");
    // Widgets take what the column of labels leaves, so that no label is cut; text wraps.
    ImGui::PushItemWidth(-SettingLabelColumn());
    ImGui::PushTextWrapPos(0.0f);

    GreyedSection upper(upperReason);
    SettingWidgets(app, false);
    ImGui::Spacing();
    if (ImGui::Button("Reset to default"))
        ResetToDefault(app);
    ControlHelp::ItemHelp("Every setting but the game back to its default, and a population built from them for "
                          "\"Construct\"");
    ImGui::SameLine();
    if (ImGui::Button("Suggested settings"))
        ApplySuggested(app);
    ControlHelp::ItemHelp("The algorithm, population, episodes and operators, and the hidden layers where the game's "
                          "suggestion names them, that did best on this game when measured");
    ImGui::Spacing();
    upper.End();

    GreyedSection button(runReason);
    if (!appearance.showConstruct)
    {
        if (ImGui::Button("Restart and Reconfigure") && RestartAndReconfigure(app))
            ImGui::OpenPopup("Reconfigure Evolver?");
        if (ImGui::BeginPopup("Reconfigure Evolver?"))
        {
            // population is locked while constructed: it is the population's size.
            ImGui::Text("Confirm discards the %i organisms of generation #%u and their fitness chart.",
                        app.session.settings.population, app.session.completedGenerations.load());
            if (ImGui::Button("Confirm"))
            {
                ConfirmReconfigure(app);
                ImGui::CloseCurrentPopup();
            }
            ImGui::SameLine();
            if (ImGui::Button("Cancel"))
                ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
        button.End();
    }
    else
    {
        if (ImGui::Button("Construct"))
            Construct(app);
        button.End();
        // Beside the button, so that nothing below it moves while the population is built.
        if (appearance.building)
        {
            char overlay[64];
            std::snprintf(overlay, sizeof overlay, "Building %d organisms: %.0f%%", app.session.settings.population,
                          static_cast<double>(app.BuildProgress() * 100.0f));
            ImGui::SameLine();
            ImGui::ProgressBar(app.BuildProgress(), ImVec2(-FLT_MIN, 0.0f), overlay);
        }
    }

    ImGui::Separator();
    ImGui::Text("These values can be modified after construction");
    GreyedSection lower(runReason);
    SettingWidgets(app, true);
    lower.End();

    ImGui::PopTextWrapPos();
    ImGui::PopItemWidth();
    ImGui::End();
}

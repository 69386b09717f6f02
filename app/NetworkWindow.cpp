#include "app/NetworkWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/Application.h"
#include "app/WindowLayout.h"
#include "session/FitnessSummary.h"
#include "session/GameTable.h"

namespace
{
constexpr float kMinimumNeuronRadius = 1.5f; // pixels
constexpr float kMaximumNeuronRadius = 8.0f;
constexpr float kMaximumLineWidth = 3.0f;
constexpr float kLabelGap = 6.0f;            // between a label and its neuron
constexpr ImU32 kDark = IM_COL32(40, 40, 40, 255);

ImU32 Blend(ImU32 from, int r, int g, int b, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    const auto channel = [t](int a, int z) { return static_cast<int>(static_cast<float>(a) + (z - a) * t); };
    return IM_COL32(channel(from & 0xFF, r), channel((from >> 8) & 0xFF, g), channel((from >> 16) & 0xFF, b), 255);
}

ImU32 NeuronFill(float value, bool isInput)
{
    if (std::isnan(value))
        return IM_COL32(255, 0, 255, 255);
    // Inputs have no fixed range: squashed so that large values still differ.
    const float level = isInput ? std::fabs(value) / (1.0f + std::fabs(value)) : value;
    if (value < 0.0f)
        return Blend(kDark, 80, 150, 255, level);
    return Blend(kDark, 255, 220, 80, level);
}

ImU32 ConnectionColour(float strength, float weight)
{
    const int alpha = static_cast<int>(40.0f + 215.0f * strength);
    return weight < 0.0f ? IM_COL32(230, 70, 50, alpha) : IM_COL32(60, 200, 90, alpha);
}

// Chooses the network the window shows and where it comes from.
void ChooseNetwork(const Application& app, NetworkWindow::View& view)
{
    using NetworkWindow::Source;
    view.source = Source::NoNetwork;
    view.network = nullptr;
    view.organismIndex = -1;
    if (!app.evolverConstructed || app.game == nullptr || app.preview.pack == nullptr)
        return;

    if (app.preview.isAI)
    {
        view.source = Source::Preview;
        view.network = &app.preview.network;
        view.organismIndex = app.preview.organismIndex;
    }
    // The population belongs to the run thread while a run is in progress.
    else if (!app.RunInProgress() && app.evolver.initiated)
    {
        const uint32_t best = FindBestOrganism(app.evolver.organisms, app.evolver.generationSize);
        view.source = Source::Best;
        view.network = &app.evolver.organisms[best].network;
        view.organismIndex = static_cast<int>(best);
    }
    else
    {
        view.source = Source::LastPreview;
        view.network = &app.preview.network;
        view.organismIndex = app.preview.organismIndex;
    }

    const NeuralNetwork& network = *view.network;
    if (network.layerCount == 0 || network.inputCount != app.game->GetInputCount() ||
        network.GetOutputCount() != static_cast<uint32_t>(app.game->GetOutputCount()))
    {
        view.source = Source::NoNetwork;
        view.network = nullptr;
        view.organismIndex = -1;
    }
}

// Neuron centres in a canvas of size at origin, columns spread between the label margins.
float PlaceNeurons(NetworkWindow::View& view, ImVec2 origin, ImVec2 size, float left, float right)
{
    const size_t columns = view.columnStarts.size() - 1;
    view.positions.resize(view.columnStarts.back());
    float radius = kMaximumNeuronRadius;
    for (size_t c = 0; c < columns; ++c)
    {
        const uint32_t count = view.columnStarts[c + 1] - view.columnStarts[c];
        radius = std::min(radius, 0.4f * size.y / static_cast<float>(count));
    }
    const float columnGap = (size.x - left - right) / static_cast<float>(columns > 1 ? columns - 1 : 1);
    radius = std::clamp(std::min(radius, 0.3f * columnGap), kMinimumNeuronRadius, kMaximumNeuronRadius);

    const float spanX = size.x - left - right - 2.0f * radius;
    for (size_t c = 0; c < columns; ++c)
    {
        const uint32_t first = view.columnStarts[c];
        const uint32_t count = view.columnStarts[c + 1] - first;
        const float x = origin.x + left + radius +
                        (columns > 1 ? spanX * static_cast<float>(c) / static_cast<float>(columns - 1) : 0.5f * spanX);
        const float spacing = size.y / static_cast<float>(count);
        for (uint32_t k = 0; k < count; ++k)
            view.positions[first + k] = ImVec2(x, origin.y + spacing * (static_cast<float>(k) + 0.5f));
    }
    return radius;
}
} // namespace

namespace NetworkWindow
{
    void SelectConnections(const NeuralNetwork& network, View& view)
    {
        view.columnStarts.clear();
        view.connections.clear();
        view.strongestWeight = 0.0f;
        view.thinned = false;

        uint32_t start = static_cast<uint32_t>(network.inputCount);
        view.columnStarts.push_back(0);
        view.columnStarts.push_back(start);
        uint32_t sourceWidth = start;
        for (uint32_t l = 0; l < network.layerCount; ++l)
        {
            const uint32_t n = network.layers[l].neuronCount;
            const uint32_t sourceStart = start - sourceWidth;
            const float* weights = network.weights + network.layers[l].weightOffset;
            // Row r + 1 of the layer holds the weights from source neuron r (row 0: the biases).
            const auto weight = [&](uint32_t r, uint32_t j) { return weights[static_cast<size_t>(r + 1) * n + j]; };

            if (static_cast<uint64_t>(sourceWidth) * n <= kAllConnectionsLimit)
            {
                for (uint32_t j = 0; j < n; ++j)
                    for (uint32_t r = 0; r < sourceWidth; ++r)
                        view.connections.push_back({sourceStart + r, start + j, weight(r, j)});
            }
            else
            {
                view.thinned = true;
                for (uint32_t j = 0; j < n; ++j)
                {
                    // The strongest so far, strongest first; a not-a-number weight never enters.
                    uint32_t chosen[kStrongestPerNeuron];
                    uint32_t found = 0;
                    for (uint32_t r = 0; r < sourceWidth; ++r)
                    {
                        const float strength = std::fabs(weight(r, j));
                        uint32_t place = found;
                        while (place > 0 && strength > std::fabs(weight(chosen[place - 1], j)))
                            --place;
                        if (place >= kStrongestPerNeuron || !(strength >= 0.0f))
                            continue;
                        if (found < kStrongestPerNeuron)
                            ++found;
                        for (uint32_t q = found - 1; q > place; --q)
                            chosen[q] = chosen[q - 1];
                        chosen[place] = r;
                    }
                    for (uint32_t q = 0; q < found; ++q)
                        view.connections.push_back({sourceStart + chosen[q], start + j, weight(chosen[q], j)});
                }
            }
            start += n;
            view.columnStarts.push_back(start);
            sourceWidth = n;
        }
        for (const Connection& connection : view.connections)
            view.strongestWeight = std::max(view.strongestWeight, std::fabs(connection.weight));
    }

    void NeuronLabel(const View& view, uint32_t index, std::span<const char* const> inputNames,
                     std::span<const char* const> outputNames, char* buffer, size_t bufferSize)
    {
        const size_t columns = view.columnStarts.size() - 1;
        size_t column = 0;
        while (column + 1 < columns && index >= view.columnStarts[column + 1])
            ++column;
        const uint32_t k = index - view.columnStarts[column];
        const uint32_t count = view.columnStarts[column + 1] - view.columnStarts[column];
        if (column == 0)
        {
            if (inputNames.size() == count)
                std::snprintf(buffer, bufferSize, "%s", inputNames[k]);
            else
                std::snprintf(buffer, bufferSize, "input %u", k);
        }
        else if (column + 1 == columns)
        {
            if (outputNames.size() == count)
                std::snprintf(buffer, bufferSize, "%s", outputNames[k]);
            else
                std::snprintf(buffer, bufferSize, "output %u", k);
        }
        else
        {
            std::snprintf(buffer, bufferSize, "hidden %zu.%u", column, k);
        }
    }
}

void Application::DrawNetworkWindow()
{
    using namespace NetworkWindow;
    // Closed until the user opens it: the scene stays whole, and the other windows keep the
    // keyboard focus at start-up.
    PlaceToolWindow(ToolWindow::Network);
    ImGui::SetNextWindowCollapsed(true, ImGuiCond_FirstUseEver);
    if (!ImGui::Begin("Network", nullptr, ImGuiWindowFlags_NoFocusOnAppearing))
    {
        ImGui::End();
        return;
    }

    View& view = networkView;
    ChooseNetwork(*this, view);
    if (view.network == nullptr)
    {
        ImGui::TextUnformatted(evolverConstructed ? "No network of this game's shape to show"
                                                  : "No network: construct an evolver in \"Configure\"");
        ImGui::End();
        return;
    }
    const NeuralNetwork& network = *view.network;

    // The activations of the state the scene shows: the inputs the network reads now and what
    // each layer makes of them.
    SelectConnections(network, view);
    const uint32_t inputCount = static_cast<uint32_t>(network.inputCount);
    view.activations.resize(view.columnStarts.back());
    game->WriteInputs(*preview.pack, view.activations.data());
    network.TraceLayers(view.activations.data(), network.inputCount, view.activations.data() + inputCount);

    switch (view.source)
    {
    case Source::Preview:
        ImGui::Text("Organism #%d (preview), step %u", view.organismIndex, static_cast<unsigned>(preview.step));
        break;
    case Source::Best:
        ImGui::Text("Best of generation %u: organism #%d (manual play)",
                    static_cast<unsigned>(completedGenerations.load()), view.organismIndex);
        break;
    default:
        ImGui::Text("Organism #%d (last preview; the run has the population)", view.organismIndex);
        break;
    }
    if (view.thinned)
        ImGui::Text("Wide layers: each neuron's %u strongest inputs", kStrongestPerNeuron);

    const GameEntry* entry = FindGame(settings.gameIndex);
    const std::span<const char* const> inputNames = entry != nullptr ? entry->inputNames : std::span<const char* const>();
    const std::span<const char* const> outputNames = entry != nullptr ? entry->outputNames : std::span<const char* const>();

    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 size = ImGui::GetContentRegionAvail();
    if (size.x < 40.0f || size.y < 40.0f)
    {
        ImGui::End();
        return;
    }
    // The canvas takes the clicks, so that a press on it does not move the window.
    ImGui::InvisibleButton("neurons", size);
    const bool hovered = ImGui::IsItemHovered();

    char label[64];
    const size_t columns = view.columnStarts.size() - 1;
    const uint32_t outputStart = view.columnStarts[columns - 1];
    const uint32_t neuronCount = view.columnStarts.back();
    float left = 0.0f;
    float right = 0.0f;
    for (uint32_t i = 0; i < neuronCount; i = (i + 1 == inputCount ? outputStart : i + 1))
    {
        NeuronLabel(view, i, inputNames, outputNames, label, sizeof label);
        float& margin = i < inputCount ? left : right;
        margin = std::max(margin, ImGui::CalcTextSize(label).x + kLabelGap);
    }
    const float fontSize = ImGui::GetFontSize();
    const bool labelled = left + right < 0.6f * size.x &&
                          size.y / static_cast<float>(std::max(inputCount, neuronCount - outputStart)) >= fontSize;
    if (!labelled)
        left = right = 0.0f;
    const float radius = PlaceNeurons(view, origin, size, left, right);

    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->PushClipRect(origin, ImVec2(origin.x + size.x, origin.y + size.y), true);
    for (const Connection& connection : view.connections)
    {
        const float strength = view.strongestWeight > 0.0f ? std::fabs(connection.weight) / view.strongestWeight : 0.0f;
        draw->AddLine(view.positions[connection.from], view.positions[connection.to],
                      ConnectionColour(strength, connection.weight), 0.5f + (kMaximumLineWidth - 0.5f) * strength);
    }
    for (uint32_t i = 0; i < neuronCount; ++i)
    {
        draw->AddCircleFilled(view.positions[i], radius, NeuronFill(view.activations[i], i < inputCount));
        if (radius >= 3.0f)
            draw->AddCircle(view.positions[i], radius, IM_COL32(160, 160, 160, 255));
    }
    if (labelled)
    {
        for (uint32_t i = 0; i < neuronCount; i = (i + 1 == inputCount ? outputStart : i + 1))
        {
            NeuronLabel(view, i, inputNames, outputNames, label, sizeof label);
            const ImVec2 at = view.positions[i];
            const float width = ImGui::CalcTextSize(label).x;
            const float x = i < inputCount ? at.x - radius - kLabelGap - width : at.x + radius + kLabelGap;
            draw->AddText(ImVec2(x, at.y - 0.5f * fontSize), IM_COL32(230, 230, 230, 255), label);
        }
    }
    draw->PopClipRect();

    if (hovered)
    {
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        const float reach = std::max(radius, 4.0f);
        for (uint32_t i = 0; i < neuronCount; ++i)
        {
            const float dx = mouse.x - view.positions[i].x;
            const float dy = mouse.y - view.positions[i].y;
            if (dx * dx + dy * dy > reach * reach)
                continue;
            NeuronLabel(view, i, inputNames, outputNames, label, sizeof label);
            ImGui::SetTooltip("%s: %.4g", label, static_cast<double>(view.activations[i]));
            break;
        }
    }
    ImGui::End();
}

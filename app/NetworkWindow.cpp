#include "app/NetworkWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <imgui_internal.h>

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
constexpr float kLabelShare = 0.28f;         // of the canvas's width: the widest a label's margin gets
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
    if (!app.evolverConstructed || app.session.game == nullptr || app.preview.pack == nullptr)
        return;

    if (app.preview.isAI)
    {
        view.source = Source::Preview;
        view.network = &app.preview.network;
        view.organismIndex = app.preview.organismIndex;
    }
    // The population belongs to the run thread while a run is in progress.
    else if (!app.RunInProgress() && app.session.evolver.initiated)
    {
        const uint32_t best = FindBestOrganism(app.session.evolver.organisms, app.session.evolver.generationSize);
        view.source = Source::Best;
        view.network = &app.session.evolver.organisms[best].network;
        view.organismIndex = static_cast<int>(best);
    }
    else
    {
        view.source = Source::LastPreview;
        view.network = &app.preview.network;
        view.organismIndex = app.preview.organismIndex;
    }

    const NeuralNetwork& network = *view.network;
    if (network.layerCount == 0 || network.inputCount != app.session.game->GetInputCount() ||
        network.GetOutputCount() != static_cast<uint32_t>(app.session.game->GetOutputCount()))
    {
        view.source = Source::NoNetwork;
        view.network = nullptr;
        view.organismIndex = -1;
    }
}

// The centres of the shown neurons in a canvas of size at origin, columns spread between the
// label margins, each column's shown neurons spaced evenly down the canvas.
float PlaceNeurons(NetworkWindow::View& view, ImVec2 origin, ImVec2 size, float left, float right)
{
    const size_t columns = view.columnStarts.size() - 1;
    view.positions.resize(view.columnStarts.back());
    float radius = kMaximumNeuronRadius;
    uint32_t tallest = 1;
    for (size_t c = 0; c < columns; ++c)
    {
        uint32_t count = 0;
        for (uint32_t i = view.columnStarts[c]; i < view.columnStarts[c + 1]; ++i)
            count += view.shown[i];
        tallest = std::max(tallest, count);
    }
    radius = std::min(radius, 0.4f * size.y / static_cast<float>(tallest));
    const float columnGap = (size.x - left - right) / static_cast<float>(columns > 1 ? columns - 1 : 1);
    radius = std::clamp(std::min(radius, 0.3f * columnGap), kMinimumNeuronRadius, kMaximumNeuronRadius);

    const float spanX = size.x - left - right - 2.0f * radius;
    for (size_t c = 0; c < columns; ++c)
    {
        const uint32_t first = view.columnStarts[c];
        uint32_t count = 0;
        for (uint32_t i = first; i < view.columnStarts[c + 1]; ++i)
            count += view.shown[i];
        const float x = origin.x + left + radius +
                        (columns > 1 ? spanX * static_cast<float>(c) / static_cast<float>(columns - 1) : 0.5f * spanX);
        const float spacing = size.y / static_cast<float>(std::max(count, 1u));
        uint32_t rank = 0;
        for (uint32_t i = first; i < view.columnStarts[c + 1]; ++i)
            if (view.shown[i])
                view.positions[i] = ImVec2(x, origin.y + spacing * (static_cast<float>(rank++) + 0.5f));
    }
    return radius;
}

// A label of at most two lines of width wrap, the second cut with "..." when it runs longer.
// Returns the height it takes; draws only when draw is not null.
float WrappedLabel(ImDrawList* draw, ImVec2 at, float wrap, const char* text, bool alignRight)
{
    ImFont* font = ImGui::GetFont();
    const float fontSize = ImGui::GetFontSize();
    const char* end = text + std::strlen(text);
    const char* lineEnd = font->CalcWordWrapPositionA(1.0f, text, end, wrap);
    if (lineEnd == text)
        lineEnd = end; // a single word wider than wrap: cut below
    const char* second = lineEnd;
    while (second < end && *second == ' ')
        ++second;
    const int lines = second < end ? 2 : 1;
    if (draw == nullptr)
        return static_cast<float>(lines) * fontSize;
    const char* starts[2] = {text, second};
    const char* ends[2] = {lineEnd, end};
    for (int line = 0; line < lines; ++line)
    {
        const float width = std::min(wrap, ImGui::CalcTextSize(starts[line], ends[line]).x);
        const float x = alignRight ? at.x - width : at.x;
        const ImVec2 min(x, at.y + static_cast<float>(line) * fontSize);
        const ImVec2 max(x + wrap, min.y + fontSize);
        ImGui::RenderTextEllipsis(draw, min, max, max.x, max.x, starts[line], ends[line], nullptr);
    }
    return static_cast<float>(lines) * fontSize;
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

    void ChooseShownNeurons(View& view, uint32_t maxPerLayer)
    {
        const uint32_t neuronCount = view.columnStarts.back();
        view.shown.assign(neuronCount, 1);
        view.shownPerLayer = 0;
        const size_t columns = view.columnStarts.size() - 1;
        bool tall = false;
        for (size_t c = 1; c + 1 < columns; ++c)
            tall = tall || view.columnStarts[c + 1] - view.columnStarts[c] > maxPerLayer;
        if (!tall)
            return;
        view.shownPerLayer = maxPerLayer;
        view.scores.assign(neuronCount, 0.0f);
        for (const Connection& connection : view.connections)
        {
            const float strength = std::fabs(connection.weight);
            if (!(strength >= 0.0f))
                continue;
            view.scores[connection.from] += strength;
            view.scores[connection.to] += strength;
        }
        for (size_t c = 1; c + 1 < columns; ++c)
        {
            const uint32_t first = view.columnStarts[c];
            const uint32_t count = view.columnStarts[c + 1] - first;
            if (count <= maxPerLayer)
                continue;
            view.order.resize(count);
            for (uint32_t k = 0; k < count; ++k)
                view.order[k] = first + k;
            const std::vector<float>& scores = view.scores;
            std::partial_sort(view.order.begin(), view.order.begin() + maxPerLayer, view.order.end(),
                              [&scores](uint32_t a, uint32_t b) {
                                  return scores[a] > scores[b] || (scores[a] == scores[b] && a < b);
                              });
            std::fill(view.shown.begin() + first, view.shown.begin() + first + count, 0);
            for (uint32_t k = 0; k < maxPerLayer; ++k)
                view.shown[view.order[k]] = 1;
        }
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

namespace
{
using NetworkWindow::View;

// The game's names for its inputs and outputs (GameSystem::InputNames, OutputNames).
struct Names
{
    std::span<const char* const> inputs;
    std::span<const char* const> outputs;
};

// The activations of the state the scene shows: the inputs the network reads now and what
// each layer makes of them.
void TraceActivations(View& view, const GameSystem& game, const GameSystem::DataPack& pack)
{
    const NeuralNetwork& network = *view.network;
    NetworkWindow::SelectConnections(network, view);
    const uint32_t inputCount = static_cast<uint32_t>(network.inputCount);
    view.activations.resize(view.columnStarts.back());
    game.WriteInputs(pack, view.activations.data());
    network.TraceLayers(view.activations.data(), network.inputCount, view.activations.data() + inputCount);
}

// Which network is shown. Wrapped: a narrow window shows the whole header on more lines rather
// than cutting it.
void DrawHeader(const View& view, const PreviewState& preview, uint32_t completedGenerations)
{
    using NetworkWindow::Source;
    const char* name = preview.organismFile.c_str();
    switch (view.source)
    {
    case Source::Preview:
        // The step "Test" shows: "Test" is built before the frame's step, this window after it.
        if (preview.centre)
            ImGui::TextWrapped("The centre (preview), step %u", static_cast<unsigned>(preview.stepShown));
        else if (!preview.organismFile.empty())
            ImGui::TextWrapped("%s (preview), step %u", name, static_cast<unsigned>(preview.stepShown));
        else
            ImGui::TextWrapped("Organism #%d (preview), step %u", view.organismIndex,
                               static_cast<unsigned>(preview.stepShown));
        break;
    case Source::Best:
        ImGui::TextWrapped("Best of generation %u: organism #%d (manual play)",
                           static_cast<unsigned>(completedGenerations), view.organismIndex);
        break;
    default:
        if (!preview.organismFile.empty())
            ImGui::TextWrapped("%s (last preview; the run has the population)", name);
        else
            ImGui::TextWrapped("Organism #%d (last preview; the run has the population)", view.organismIndex);
        break;
    }
}

// Chooses the hidden neurons shown, from the canvas's height (which decides how many of a
// hidden layer can be told apart), and says what is left out.
void ThinAndNote(View& view)
{
    using namespace NetworkWindow;
    const float noteLines = static_cast<float>(view.thinned) * ImGui::GetTextLineHeightWithSpacing() * 2.0f;
    const float canvasHeight = ImGui::GetContentRegionAvail().y - noteLines;
    ChooseShownNeurons(view, static_cast<uint32_t>(std::max(2.0f, canvasHeight / kMinimumNeuronSpacing)));
    if (view.thinned && view.shownPerLayer > 0)
        ImGui::TextWrapped("Wide layers: each neuron's %u strongest inputs; the %u most connected neurons of "
                           "each taller hidden layer", kStrongestPerNeuron, view.shownPerLayer);
    else if (view.thinned)
        ImGui::TextWrapped("Wide layers: each neuron's %u strongest inputs", kStrongestPerNeuron);
    else if (view.shownPerLayer > 0)
        ImGui::TextWrapped("The %u most connected neurons of each taller hidden layer", view.shownPerLayer);
}

// How the canvas's neurons are labelled.
struct LabelLayout
{
    uint32_t inputCount = 0;  // neurons before the first hidden one
    uint32_t outputStart = 0; // the first output neuron
    float wrap = 0.0f;        // widest a label gets, pixels
    float left = 0.0f;        // margins kept for the input and output labels, pixels
    float right = 0.0f;
    bool labelled = false;    // rows tall enough for a line of text: names in the margins
    bool twoLines = false;    // rows tall enough for every name on two lines; else one, cut with "..."
};

// The next labelled neuron after i: the inputs, then the outputs.
uint32_t NextLabelled(const LabelLayout& layout, uint32_t i)
{
    return i + 1 == layout.inputCount ? layout.outputStart : i + 1;
}

// Names in margins of at most a quarter of the canvas each, on two lines where a name is
// longer, when every column's rows are tall enough; otherwise only the mouse names them.
LabelLayout MeasureLabels(const View& view, const Names& names, ImVec2 size)
{
    LabelLayout layout;
    char label[64];
    layout.inputCount = view.columnStarts[1];
    layout.outputStart = view.columnStarts[view.columnStarts.size() - 2];
    const uint32_t neuronCount = view.columnStarts.back();
    layout.wrap = kLabelShare * size.x;
    float tallestLabel = 0.0f;
    for (uint32_t i = 0; i < neuronCount; i = NextLabelled(layout, i))
    {
        NetworkWindow::NeuronLabel(view, i, names.inputs, names.outputs, label, sizeof label);
        float& margin = i < layout.inputCount ? layout.left : layout.right;
        margin = std::max(margin, std::min(layout.wrap, ImGui::CalcTextSize(label).x) + kLabelGap);
        tallestLabel = std::max(tallestLabel, WrappedLabel(nullptr, ImVec2(), layout.wrap, label, false));
    }
    const float rowHeight =
        size.y / static_cast<float>(std::max(layout.inputCount, neuronCount - layout.outputStart));
    layout.labelled = rowHeight >= ImGui::GetFontSize();
    layout.twoLines = rowHeight >= tallestLabel;
    if (!layout.labelled)
        layout.left = layout.right = 0.0f;
    return layout;
}

void DrawConnectionsAndNeurons(ImDrawList* draw, const View& view, float radius, uint32_t inputCount)
{
    // Smoothed lines carry several times the triangles of plain ones, and a software renderer
    // pays for every one (hundreds of connections took more time than the rest of the frame);
    // at these widths plain lines look much the same.
    const ImDrawListFlags flags = draw->Flags;
    draw->Flags &= ~ImDrawListFlags_AntiAliasedLines;
    for (const NetworkWindow::Connection& connection : view.connections)
    {
        if (!view.shown[connection.from] || !view.shown[connection.to])
            continue;
        const float strength = view.strongestWeight > 0.0f ? std::fabs(connection.weight) / view.strongestWeight : 0.0f;
        draw->AddLine(view.positions[connection.from], view.positions[connection.to],
                      ConnectionColour(strength, connection.weight), 0.5f + (kMaximumLineWidth - 0.5f) * strength);
    }
    draw->Flags = flags;
    for (uint32_t i = 0; i < view.columnStarts.back(); ++i)
    {
        if (!view.shown[i])
            continue;
        draw->AddCircleFilled(view.positions[i], radius, NeuronFill(view.activations[i], i < inputCount));
        if (radius >= 3.0f)
            draw->AddCircle(view.positions[i], radius, IM_COL32(160, 160, 160, 255));
    }
}

void DrawLabels(ImDrawList* draw, const View& view, const Names& names, const LabelLayout& layout, float radius)
{
    char label[64];
    const float fontSize = ImGui::GetFontSize();
    for (uint32_t i = 0; i < view.columnStarts.back(); i = NextLabelled(layout, i))
    {
        NetworkWindow::NeuronLabel(view, i, names.inputs, names.outputs, label, sizeof label);
        const ImVec2 at = view.positions[i];
        const bool isInput = i < layout.inputCount;
        const float x = isInput ? at.x - radius - kLabelGap : at.x + radius + kLabelGap;
        const float height = layout.twoLines ? WrappedLabel(nullptr, ImVec2(), layout.wrap, label, isInput) : fontSize;
        const ImVec2 place(x, at.y - 0.5f * height);
        if (layout.twoLines)
        {
            WrappedLabel(draw, place, layout.wrap, label, isInput);
        }
        else
        {
            const float width = std::min(layout.wrap, ImGui::CalcTextSize(label).x);
            const ImVec2 min(isInput ? x - width : x, place.y);
            ImGui::RenderTextEllipsis(draw, min, ImVec2(min.x + width, min.y + fontSize), min.x + width,
                                      min.x + width, label, nullptr, nullptr);
        }
    }
}

// The name and value of the neuron under the mouse, as a tooltip.
void ShowHoveredNeuron(const View& view, const Names& names, float radius)
{
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const float reach = std::max(radius, 4.0f);
    for (uint32_t i = 0; i < view.columnStarts.back(); ++i)
    {
        if (!view.shown[i])
            continue;
        const float dx = mouse.x - view.positions[i].x;
        const float dy = mouse.y - view.positions[i].y;
        if (dx * dx + dy * dy > reach * reach)
            continue;
        char label[64];
        NetworkWindow::NeuronLabel(view, i, names.inputs, names.outputs, label, sizeof label);
        ImGui::SetTooltip("%s: %.4g", label, static_cast<double>(view.activations[i]));
        break;
    }
}

// The neurons, their connections and names on the rest of the window, when there is room.
void DrawNeuronCanvas(View& view, const Names& names)
{
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 size = ImGui::GetContentRegionAvail();
    if (size.x < 40.0f || size.y < 40.0f)
        return;
    // The canvas takes the clicks, so that a press on it does not move the window.
    ImGui::InvisibleButton("neurons", size);
    const bool hovered = ImGui::IsItemHovered();

    const LabelLayout layout = MeasureLabels(view, names, size);
    const float radius = PlaceNeurons(view, origin, size, layout.left, layout.right);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->PushClipRect(origin, ImVec2(origin.x + size.x, origin.y + size.y), true);
    DrawConnectionsAndNeurons(draw, view, radius, layout.inputCount);
    if (layout.labelled)
        DrawLabels(draw, view, names, layout, radius);
    draw->PopClipRect();
    if (hovered)
        ShowHoveredNeuron(view, names, radius);
}
} // namespace

void NetworkWindow::Draw(Application& app)
{
    // Closed until the user opens it, and the other windows keep the keyboard focus at start-up.
    if (!BeginCollapsedToolWindow(ToolWindow::Network, ImGuiWindowFlags_NoFocusOnAppearing))
        return;
    View& view = app.networkView;
    ChooseNetwork(app, view);
    if (view.network == nullptr)
    {
        ImGui::TextUnformatted(app.evolverConstructed ? "No network of this game's shape to show"
                                                  : "No network: construct an evolver in \"Configure\"");
        ImGui::End();
        return;
    }
    TraceActivations(view, *app.session.game, *app.preview.pack);
    DrawHeader(view, app.preview, app.session.completedGenerations.load());
    ThinAndNote(view);
    DrawNeuronCanvas(view, {app.session.game->InputNames(), app.session.game->OutputNames()});
    ImGui::End();
}

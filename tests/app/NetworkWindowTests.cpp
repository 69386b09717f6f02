// The "Network" window: which network it shows, the activations it fills the neurons with, the
// connections it draws, and that it leaves the population alone while generations run.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/Application.h"
#include "app/GenerationRuns.h"
#include "app/NetworkWindow.h"
#include "session/FitnessSummary.h"
#include "session/GameTable.h"
#include "tests/app/AppFixture.h"

using NetworkWindow::Connection;
using NetworkWindow::Source;
using NetworkWindow::View;

namespace
{
void FillRandom(NeuralNetwork& network, uint32_t seed)
{
    std::mt19937 engine(seed);
    std::uniform_real_distribution<float> draw(-1.0f, 1.0f);
    for (uint32_t i = 0; i < network.weightCount; ++i)
        network.weights[i] = draw(engine);
}

// The weight of a drawn connection as the layout documents it, read back from the network.
float WeightOf(const NeuralNetwork& network, const View& view, const Connection& connection)
{
    size_t column = 1;
    while (connection.to >= view.columnStarts[column + 1])
        ++column;
    const Layer& layer = network.layers[column - 1];
    const uint32_t j = connection.to - view.columnStarts[column];
    const uint32_t r = connection.from - view.columnStarts[column - 1];
    return network.weights[layer.weightOffset + (r + 1) * layer.neuronCount + j];
}
} // namespace

// Small pairs of layers show every connection; wide ones only each neuron's strongest inputs.
TEST(NetworkWindowConnections, WidePairsOfLayersShowEachNeuronsStrongestInputs)
{
    struct Case
    {
        int32_t inputs;
        std::vector<int32_t> hidden;
        int32_t outputs;
        size_t drawn; // connections drawn by the rule
        bool thinned;
    };
    const Case cases[] = {
        {7, {10}, 2, 7 * 10 + 10 * 2, false},
        {20, {20}, 20, 400 + 400, false}, // exactly at the limit
        {7, {100, 100, 100, 100, 100}, 2, 100 * 3 * 5 + 100 * 2, true},
        {3, {200}, 1, 200 * 3 + 200 * 1, true}, // wide, but no neuron has more than 3 inputs
    };
    uint32_t seed = 1;
    for (const Case& c : cases)
    {
        NeuralNetwork network(c.inputs, c.hidden, c.outputs);
        FillRandom(network, seed++);
        View view;
        NetworkWindow::SelectConnections(network, view);
        SCOPED_TRACE(c.drawn);
        ASSERT_EQ(view.columnStarts.size(), c.hidden.size() + 3);
        EXPECT_EQ(view.columnStarts.front(), 0u);

        float strongest = 0.0f;
        for (const Connection& connection : view.connections)
        {
            ASSERT_EQ(connection.weight, WeightOf(network, view, connection));
            strongest = std::max(strongest, std::fabs(connection.weight));
        }
        EXPECT_EQ(view.strongestWeight, strongest);

        // Per neuron: every input when the pair is small, else the kStrongestPerNeuron largest.
        for (size_t column = 1; column + 1 < view.columnStarts.size(); ++column)
        {
            const uint32_t sources = view.columnStarts[column] - view.columnStarts[column - 1];
            const uint32_t targets = view.columnStarts[column + 1] - view.columnStarts[column];
            const bool wide = sources * targets > NetworkWindow::kAllConnectionsLimit;
            for (uint32_t to = view.columnStarts[column]; to < view.columnStarts[column + 1]; ++to)
            {
                std::vector<float> drawn;
                for (const Connection& connection : view.connections)
                    if (connection.to == to)
                        drawn.push_back(std::fabs(connection.weight));
                std::vector<float> all;
                for (uint32_t from = view.columnStarts[column - 1]; from < view.columnStarts[column]; ++from)
                    all.push_back(std::fabs(WeightOf(network, view, {from, to, 0.0f})));
                std::sort(all.rbegin(), all.rend());
                std::sort(drawn.rbegin(), drawn.rend());
                const size_t expected = wide ? std::min<size_t>(NetworkWindow::kStrongestPerNeuron, sources) : sources;
                all.resize(expected);
                ASSERT_EQ(drawn, all) << "neuron " << to;
            }
        }
        EXPECT_EQ(view.connections.size(), c.drawn);
        EXPECT_EQ(view.thinned, c.thinned);
    }
}

TEST(NetworkWindowLabels, InputsAndOutputsTakeTheGamesNamesAndHiddenNeuronsTheirPlace)
{
    const GameEntry* racer = FindGame("Racer");
    ASSERT_NE(racer, nullptr);
    NeuralNetwork network(7, {4, 3}, 2);
    View view;
    NetworkWindow::SelectConnections(network, view);
    char label[64];
    const struct
    {
        uint32_t neuron;
        const char* label;
    } cases[] = {{0, "ray ahead"}, {6, "sideways speed (right +)"}, {7, "hidden 1.0"}, {12, "hidden 2.1"},
                 {14, "throttle"}, {15, "steer right (below: left)"}};
    for (const auto& c : cases)
    {
        NetworkWindow::NeuronLabel(view, c.neuron, racer->inputNames, racer->outputNames, label, sizeof label);
        EXPECT_STREQ(label, c.label);
    }
    // Names of another shape (a test game in the racer's slot) are not used.
    NetworkWindow::NeuronLabel(view, 3, FindGame("Snake")->inputNames, racer->outputNames, label, sizeof label);
    EXPECT_STREQ(label, "input 3");
    NetworkWindow::NeuronLabel(view, 15, racer->inputNames, FindGame("Snake")->outputNames, label, sizeof label);
    EXPECT_STREQ(label, "output 1");
}

// ---- In the workbench ----

class NetworkGui : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        Frame();
        ImGui::SetWindowCollapsed("Network", false);
        ImGui::SetWindowPos("Network", ImVec2(10, 10));
        ImGui::SetWindowSize("Network", ImVec2(600, 500));
        Frame();
    }

    // One GUI frame with the "Network" window only; step makes the preview take one step first.
    void Frame(bool step = false, ImVec2 mouse = ImVec2(-100, -100))
    {
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::GetIO().MousePos = mouse;
        ImGui::NewFrame();
        if (step)
            app->preview.stepTimer = kFixedStep;
        app->frameSeconds = 0.0f;
        app->StepPreview();
        app->DrawNetworkWindow();
        ImGui::EndFrame();
    }

    // What the window must show for network in the preview's current state.
    std::vector<float> Expected(const NeuralNetwork& network)
    {
        std::vector<float> values(app->networkView.columnStarts.back());
        app->session.game->WriteInputs(*app->preview.pack, values.data());
        network.TraceLayers(values.data(), network.inputCount, values.data() + network.inputCount);
        return values;
    }
};

TEST_F(NetworkGui, ThePreviewsOwnNetworkLightsUpStepByStep)
{
    app->StartPreview(4);
    // The population may change under the preview (a run breeds it): the window must not follow.
    FillRandom(app->session.evolver.organisms[4].network, 77);
    Frame();
    const View& view = app->networkView;
    ASSERT_EQ(view.source, Source::Preview);
    EXPECT_EQ(view.network, &app->preview.network);
    EXPECT_EQ(view.organismIndex, 4);
    EXPECT_EQ(view.activations, Expected(app->preview.network));
    EXPECT_NE(view.activations, Expected(app->session.evolver.organisms[4].network));

    std::vector<float> before = view.activations;
    for (int step = 1; step <= 3; ++step)
    {
        Frame(true);
        ASSERT_EQ(app->preview.step, static_cast<uint32_t>(step));
        EXPECT_NE(view.activations, before) << "step " << step;
        EXPECT_EQ(view.activations, Expected(app->preview.network));
        // The outputs shown are the ones the preview acts on at its next step.
        const float* outputs = app->preview.network.FeedForward(app->preview.inputs.data(), 2);
        EXPECT_EQ(view.activations.back(), outputs[0]);
        before = view.activations;
    }

    // The value of a neuron under the mouse appears in a tooltip.
    Frame(false, view.positions[0]);
    Frame(false, view.positions[0]);
    ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
    ASSERT_NE(tooltip, nullptr);
    EXPECT_TRUE(tooltip->Active);
    Frame();
    EXPECT_FALSE(tooltip->Active);
}

TEST_F(NetworkGui, ManualPlayShowsTheBestOrganismUnlessARunHasThePopulation)
{
    for (uint32_t i = 0; i < app->session.evolver.generationSize; ++i)
        app->session.evolver.organisms[i].fitness = i == 17 ? 5.0f : 1.0f;
    app->StartManualPlay();
    Frame(true);
    EXPECT_EQ(app->networkView.source, Source::Best);
    EXPECT_EQ(app->networkView.organismIndex, 17);
    EXPECT_EQ(app->networkView.network, &app->session.evolver.organisms[17].network);
    EXPECT_EQ(app->networkView.activations, Expected(app->session.evolver.organisms[17].network));

    // While generations run, every frame reads the preview's copy and nothing of the population
    // (a thread sanitizer build would report a read of an organism the run thread writes).
    game->stepDelay = std::chrono::microseconds(20);
    game->episodeLength = 30;
    app->StartRun(GenerationRuns::RunGenerationsUntilStopped, RunPhase::RunningMany);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (app->session.completedGenerations.load() < 2 && std::chrono::steady_clock::now() < deadline)
    {
        Frame(true);
        ASSERT_EQ(app->networkView.network, &app->preview.network);
        ASSERT_EQ(app->networkView.source, Source::LastPreview);
    }
    app->run.state.MoveTo(RunPhase::Stopping);
    while (app->RunInProgress())
        Frame();
    EXPECT_GE(app->session.completedGenerations.load(), 2u);
}

TEST_F(NetworkGui, NothingIsShownWithoutAnEvolver)
{
    app->ResetEvolver();
    Frame();
    EXPECT_EQ(app->networkView.source, Source::NoNetwork);
    EXPECT_EQ(app->networkView.network, nullptr);
}

// A hidden layer taller than the canvas shows only its most strongly connected neurons; inputs,
// outputs and layers that fit are shown whole.
TEST(NetworkWindowConnections, TallHiddenLayersShowTheirMostConnectedNeurons)
{
    struct Case
    {
        std::vector<int32_t> hidden;
        uint32_t maxPerLayer;
        bool capped;
    } cases[] = {{{10}, 20, false}, {{20}, 20, false}, {{100, 100, 100}, 20, true}, {{100, 5}, 1, true}};
    uint32_t seed = 11;
    for (const Case& c : cases)
    {
        NeuralNetwork network(7, c.hidden, 2);
        FillRandom(network, seed++);
        View view;
        NetworkWindow::SelectConnections(network, view);
        NetworkWindow::ChooseShownNeurons(view, c.maxPerLayer);
        SCOPED_TRACE(c.hidden.front());
        ASSERT_EQ(view.shown.size(), view.columnStarts.back());
        EXPECT_EQ(view.shownPerLayer, c.capped ? c.maxPerLayer : 0u);
        // The strength of each neuron: the summed |weight| of the drawn connections at it.
        std::vector<float> strength(view.columnStarts.back(), 0.0f);
        for (const Connection& connection : view.connections)
        {
            strength[connection.from] += std::fabs(connection.weight);
            strength[connection.to] += std::fabs(connection.weight);
        }
        const size_t columns = view.columnStarts.size() - 1;
        for (size_t column = 0; column < columns; ++column)
        {
            const uint32_t first = view.columnStarts[column];
            const uint32_t count = view.columnStarts[column + 1] - first;
            const bool hidden = column > 0 && column + 1 < columns;
            const uint32_t expected = hidden ? std::min(count, c.maxPerLayer) : count;
            uint32_t shown = 0;
            float weakestShown = INFINITY;
            float strongestLeft = 0.0f;
            for (uint32_t i = first; i < first + count; ++i)
            {
                shown += view.shown[i];
                if (view.shown[i])
                    weakestShown = std::min(weakestShown, strength[i]);
                else
                    strongestLeft = std::max(strongestLeft, strength[i]);
            }
            EXPECT_EQ(shown, expected) << "column " << column;
            EXPECT_GE(weakestShown, strongestLeft) << "column " << column;
        }
    }
}

// Five hidden layers of 100 on the racer: the frame cost of the window, printed for the record.
TEST_F(NetworkGui, FiveHiddenLayersOfAHundredStayCheap)
{
    app->SwitchGame(FindGame("Racer")->index);
    app->session.settings.hiddenLayerSizes.assign(5, 100);
    app->session.settings.hiddenLayerCount = 5;
    app->session.settings.population = 10;
    app->BuildEvolver();
    app->evolverConstructed = true;
    Frame();
    ASSERT_EQ(app->networkView.source, Source::Preview);
    EXPECT_TRUE(app->networkView.thinned);
    EXPECT_EQ(app->networkView.connections.size(), 5u * 100u * NetworkWindow::kStrongestPerNeuron + 100u * 2u);

    constexpr int kFrames = 200;
    double windowSeconds = 0.0;
    for (int i = 0; i < kFrames; ++i)
    {
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        app->preview.stepTimer = kFixedStep;
        app->StepPreview();
        const auto start = std::chrono::steady_clock::now();
        app->DrawNetworkWindow();
        windowSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ImGui::Render();
    }
    const double milliseconds = windowSeconds / kFrames * 1000.0;
    std::printf("Network window, racer 7-100x5-2: %.3f ms per frame, %zu connections drawn\n", milliseconds,
                app->networkView.connections.size());
    RecordProperty("network_window_ms", std::to_string(milliseconds));
}

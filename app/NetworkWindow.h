#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <imgui.h>

class Application;
class NeuralNetwork;

// The "Network" window: the network that plays the scene,
// neuron by neuron. Columns are the layers, inputs on the left labelled with the game's input
// names and outputs on the right with the actions they drive (the names the game gives them). A
// connection is green for a positive weight and red for a negative one, more opaque and thicker
// the larger |weight| is. A neuron is filled by its activation in the state the scene shows (a
// layer's output from 0 dark to 1 bright; an input x at |x| / (1 + |x|), blue when negative);
// the mouse over a neuron shows its name and value.
//
// Which network: the preview's own copy during an AI preview, or after it has ended; during
// manual play the best organism of the current generation, unless a run is in progress: then
// the preview's copy again, since the population belongs to the run thread. GUI thread only.
namespace NetworkWindow
{
    // Between two layers joined by more connections than kAllConnectionsLimit, each neuron of the
    // later layer shows only its kStrongestPerNeuron incoming connections of largest |weight|,
    // so the frame stays cheap however wide the hidden layers are.
    constexpr uint32_t kAllConnectionsLimit = 400;
    constexpr uint32_t kStrongestPerNeuron = 3;
    // A hidden layer taller than the canvas holds at kMinimumNeuronSpacing pixels a neuron shows
    // only its most strongly connected neurons (by the summed |weight| of the connections drawn
    // to and from each), so that every neuron drawn can be told apart.
    constexpr float kMinimumNeuronSpacing = 12.0f;

    enum class Source
    {
        NoNetwork,   // nothing to show (no evolver, or a network of another game's shape)
        Preview,     // the AI preview's copy
        Best,        // the best organism of the current generation (manual play, no run)
        LastPreview, // the preview's copy while manual play runs alongside a run
    };

    // One connection drawn: neuron indices into View::activations.
    struct Connection
    {
        uint32_t from = 0;
        uint32_t to = 0;
        float weight = 0.0f;
    };

    // What the window shows, rebuilt every frame it is open into the same storage (a steady
    // frame allocates nothing).
    struct View
    {
        Source source = Source::NoNetwork;
        // The network shown: &preview.network, or a population organism's network only while no
        // run is in progress (never kept across frames). Null when source is NoNetwork.
        const NeuralNetwork* network = nullptr;
        int organismIndex = -1;              // the organism whose network it is
        std::vector<float> activations;      // every neuron: the inputs, then each layer's outputs
        std::vector<uint32_t> columnStarts;  // first neuron of each column, and the total at the end
        std::vector<Connection> connections; // those drawn, after the thinning rule
        std::vector<ImVec2> positions;       // every shown neuron's centre on the screen, pixels
        float strongestWeight = 0.0f;        // largest |weight| among them
        bool thinned = false;                // some pair of layers shows only its strongest
        // Which neurons are drawn (1) or left out of a hidden layer too tall for the canvas (0),
        // and the most drawn in such a layer; 0 when every layer is drawn whole.
        std::vector<uint8_t> shown;
        uint32_t shownPerLayer = 0;
        std::vector<float> scores;           // scratch of ChooseShownNeurons: each neuron's strength
        std::vector<uint32_t> order;         // scratch: a column's neurons, strongest first
    };

    // Builds the window for this frame (into app.networkView), inside a GUI frame, after the
    // preview's step.
    void Draw(Application& app);

    // Fills view.columnStarts and view.connections for network (non-empty) by the rule above.
    void SelectConnections(const NeuralNetwork& network, View& view);

    // Fills view.shown after SelectConnections: every input and output neuron, and in a hidden
    // layer of more than maxPerLayer (>= 1) neurons the maxPerLayer of largest summed |weight|
    // over view.connections (the lower index first among equals).
    void ChooseShownNeurons(View& view, uint32_t maxPerLayer);

    // The label of neuron index of view: its input or output name when names has one for it
    // (the game's InputNames and OutputNames), else "input k", "hidden L.k" or "output k".
    void NeuronLabel(const View& view, uint32_t index, std::span<const char* const> inputNames,
                     std::span<const char* const> outputNames, char* buffer, size_t bufferSize);
}

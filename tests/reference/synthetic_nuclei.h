#pragma once
#include <cstdint>
#include <vector>

// Images of stained nuclei with their truth, for the accuracy of the region stages (tests and
// benchmarks), and the measures of a labelling against a truth.
namespace synth {

struct NucleiImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> gray;  // dark nuclei on a light background
    std::vector<int> truth;          // per pixel: the nucleus (0 ..), -1 background
    int count = 0;
};

struct NucleiParams {
    int width = 1024;
    int height = 1024;
    int count = 400;           // nuclei
    double clumped = 0.5;      // share of them in clumps of 2 to 4
    double radiusMin = 8.0;
    double radiusMax = 13.0;
    double elongation = 1.35;  // largest ratio of the long to the short axis
    double overlapMin = 0.20;  // the clumps' members overlap by this share of their diameters
    double overlapMax = 0.33;  // .. up to this
    double roughness = 0.03;   // the outline's wobble, a share of the radius
    double texture = 0.0;      // the chromatin's grain: grey levels, standard deviation
    double noise = 8.0;        // grey levels, standard deviation
    unsigned seed = 1;
};

// Nuclei as ellipses of random size, elongation and angle, darker towards their centres, with
// rough outlines; the singles apart from everything, the clumps' members overlapping their
// neighbours by overlapMin to overlapMax of their diameters. A pixel covered by two belongs to the
// one whose centre is nearer in its own scale. The image is blurred a little and noisy.
NucleiImage MakeNuclei(const NucleiParams& params);

// Regions of a mask (nonzero), 4-connected, numbered in the row-major order of their first
// pixel; -1 elsewhere. Returns the count.
int LabelMask(int width, int height, const std::uint8_t* mask, std::vector<int>& labels);

struct Accuracy {
    int found = 0;
    int truth = 0;
    int matched = 0; // pairs with an intersection over union of at least 0.5
    double F1() const { return found + truth ? 2.0 * matched / (found + truth) : 1.0; }
};

// Objects are the labels >= 0 of each map.
Accuracy Compare(const std::vector<int>& labels, const std::vector<int>& truth);

} // namespace synth

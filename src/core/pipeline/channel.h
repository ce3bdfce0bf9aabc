#pragma once
#include <cstddef>
#include <cstdint>

#include "core/pipeline/mode2_options.h"

// The first stage of a threshold run: the byte per pixel a threshold is taken on.
//
// - Grey: the cursor's grey value, trunc((0.587 G + 0.299 R) + 0.114 B).
// - Red, green, blue: the plane itself.
// - Hematoxylin, DAB (the H-DAB vectors) and eosin (the H-E vectors) by colour deconvolution:
//   optical densities D = -log10((v + 1) / 256) of R, G and B, stain amounts S = D M^-1 with
//   M the rows of the normalised stain vectors (the third the normalised cross product of the
//   first two), and the byte clamp(round(255 * 10^-S), 0, 255): 255 no stain, darker more.
namespace mode2 {

// The channel's byte of one colour, computed literally from the definitions above.
std::uint8_t ChannelByte(Channel channel, int r, int g, int b);

// The stain matrix of a deconvolved channel: rows of normalised vectors, and the column of its
// inverse that gives the channel's stain amount (S = D_R inv[0] + D_G inv[1] + D_B inv[2]).
struct StainColumn {
    double inv[3];
};
StainColumn StainColumnOf(Channel channel);

// True for the channels that are one of the planes (red, green, blue): no plane of their own.
bool IsPlaneChannel(Channel channel);

// The channel's bytes of `count` pixels of the planes into out, on the job's cores for a large
// image. Equal to ChannelByte pixel by pixel.
void ComputeChannel(Channel channel, const std::uint8_t* red, const std::uint8_t* green,
                    const std::uint8_t* blue, std::uint8_t* out, std::size_t count);

} // namespace mode2

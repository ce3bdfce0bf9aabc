/*
 * Resolves the state's candidate pixel sizes into one scale, never mixing sources.
 */
#include "core/measures/pixel_scale.h"

#include "core/state/analysis_state.h"

namespace measures {

PixelScale PixelScaleOf(const AnalysisState& state)
{
    // One setting serves both axes, so its pixels are square.
    if (UsablePixelSize(state.m_pixelSizeSetting))
        return {state.m_pixelSizeSetting, state.m_pixelSizeSetting, PixelSizeSource::Setting};
    // Both sides must be usable: 0.5 by 0 gives Unknown.
    if (state.m_imageLoaded && UsablePixelSize(state.m_filePixelWidthUm) && UsablePixelSize(state.m_filePixelHeightUm))
        return {state.m_filePixelWidthUm, state.m_filePixelHeightUm, PixelSizeSource::File};
    return {};
}

} // namespace measures

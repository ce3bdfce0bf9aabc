#include "core/measures/pixel_scale.h"

#include "core/state/analysis_state.h"

namespace measures {

PixelScale PixelScaleOf(const AnalysisState& state)
{
    if (state.m_pixelSizeSetting > 0)
        return {state.m_pixelSizeSetting, state.m_pixelSizeSetting, PixelSizeSource::Setting};
    if (state.m_imageLoaded && state.m_filePixelWidthUm > 0 && state.m_filePixelHeightUm > 0)
        return {state.m_filePixelWidthUm, state.m_filePixelHeightUm, PixelSizeSource::File};
    return {};
}

} // namespace measures

#pragma once

#include "analysis/Region.h"
#include "analysis/Signal.h"
#include "display/GroupLabelComponent.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** Draws one signal as a trace with the boundaries of its regions, zooms to a
    run of regions chosen by index, and shows per-region details.

    It is a pure viewer: it shares the signal it is handed, which nobody
    changes, keeps its own copy of the regions and never writes back, so
    nothing else needs to lock anything to let it paint on the message thread.
    Painting costs the same for a hundred regions as for a million: a pixel
    column shows at most one marker.
*/
class WaveformDisplayComponent final : public juce::Component
{
public:
    explicit WaveformDisplayComponent (juce::String caption);
    ~WaveformDisplayComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Shows a new signal in full, scaled to its own peak, with no regions. */
    void setSignal (SharedSignal newSignal);
    void setSignal (juce::AudioBuffer<float> newSignal);

    /** Marks the regions of the signal shown; an empty list is ignored. */
    void setRegions (RegionList newRegions);

private:
    SharedSignal displayedSignal = emptySignal();
    RegionList displayedRegions;

    GroupLabelComponent captionLabel;
    GroupLabelComponent zoomGroupLabel { "Zoom" };
    juce::Label firstRegionLabel;
    juce::Label lastRegionLabel;
    juce::TextButton previousButton { "<" };
    juce::TextButton nextButton { ">" };
    juce::TextButton resetButton { "R" };
    juce::TextButton detailsButton { "D" };

    float gain = 1.0f;
    int viewStartSample = 0;
    int viewEndSample = 0;
    int firstShownRegion = 0;
    int lastShownRegion = 0;

    int numRegions() const;
    int signalLength() const;
    int rowHeight() const;

    void firstRegionEdited();
    void lastRegionEdited();
    void showPreviousRegions();
    void showNextRegions();
    void showAllRegions();
    void updateVisibleRange();

    void paintTrace (juce::Graphics& g) const;
    struct PaintedMarker
    {
        int region;
        bool alone; // the only region in its pixel column
    };

    float markerPosition (const Region& region, float scale) const;
    std::vector<PaintedMarker> regionsToPaint (float scale, bool showDetails) const;
    bool thinLineIsCovered (int regionIndex, float x, float scale) const;
    void paintRegionMarkers (juce::Graphics& g, bool showDetails) const;
    void paintDetailBoxes (juce::Graphics& g, int regionIndex, float x, int nextBoxesRegion, float coveredFrom) const;
    bool hasLevelBox (const Region& region) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformDisplayComponent)
};

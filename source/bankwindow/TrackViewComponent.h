#pragma once

#include "bankwindow/TrackViewGeometry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** One recording as the track view shows it: its plan and, underneath, its
    waveform, summarised once away from painting. */
struct TrackViewRecording
{
    juce::String load; // "on", "off", or empty for the only one
    std::shared_ptr<const PlannedBank> plan;
    int sampleRate = 48000;
    juce::int64 numSamples = 0;
    std::shared_ptr<const WaveformSummary> waveform; // none: no waveform
};

/** The tracked RPM of each recording over time, drawn by the same painter as
    bank --plot, with the waveform underneath. The mouse wheel zooms around
    the pointer, dragging the background pans, and hovering reads out the
    time, the tracked RPM and the cycle under the pointer.

    The user corrects the bank here; the view only says what was asked and
    shows what the owner gives back: clicking a band selects its loop,
    dragging it along asks for the loop to be cut there, and a stretch
    dragged out with Shift offers the speeds the engine may really have run
    at over it, each of which, clicked, gives the anchors that hold the track
    to it. A double-click asks for the RPM at one point. */
class TrackViewComponent final : public juce::Component
{
public:
    TrackViewComponent();

    /** Shows new recordings, or new plans of the same ones: the window stays
        where it was while the recordings are as long as they were. */
    void setRecordings (std::vector<TrackViewRecording> newRecordings);

    /** Highlights a loop's band, without telling onLoopSelected. */
    void setSelectedLoop (std::optional<LoopRef> loop);
    std::optional<LoopRef> getSelectedLoop() const { return scene.selectedLoop; }

    /** Places loops could not be moved to, each drawn in red with its
        reason instead of the loop's own band. */
    void setRefusedPlacements (std::vector<RefusedPlacement> refused);

    void setWindow (TimeWindow window);
    TimeWindow getWindow() const { return window; }

    std::optional<TrackStretch> getStretch() const { return scene.stretch; }
    void clearStretch();

    /** What the pointer is over, as the view shows it; empty when it is
        outside the plot. */
    juce::String getReadout() const { return readout; }

    /** Seconds and RPM to pixels and back, as last laid out. */
    TrackGeometry getGeometry() const;

    std::function<void (LoopRef)> onLoopSelected;
    std::function<void (LoopRef, double startSeconds)> onLoopMoved;
    std::function<void (int recording, std::vector<TrackAnchor>)> onAnchors;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

private:
    enum class Gesture
    {
        none,
        pressingBand,
        movingBand,
        pressingCandidate,
        panning,
        selectingStretch
    };

    struct Press
    {
        Gesture gesture = Gesture::none;
        juce::Point<float> at;
        TimeWindow window;
        TrackHit hit;
    };

    std::vector<TrackViewRecording> recordings;
    TrackScene scene;
    TimeWindow window;
    Press press;
    juce::String readout;

    juce::TextEditor rpmEditor;
    TrackAnchor editedAnchor;
    int editedRecording = 0;

    double longest() const;
    double secondsBetween (float fromX, float toX) const;
    void showReadout (juce::Point<float> point);
    void finishPress (juce::Point<float> point);
    void moveBand (juce::Point<float> point);
    void openRpmEditor (juce::Point<float> point);
    void rpmTyped();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackViewComponent)
};

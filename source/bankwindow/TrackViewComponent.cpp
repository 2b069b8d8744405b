/*
 * Turns mouse gestures on a plot of engine speed over time into changes of view or into requests
 * to the owner. A press records what it landed on in press, dragging updates the scene or the
 * window, and finishPress() settles the gesture and makes at most one callback. The plans
 * themselves stay untouched: an asked-for change shows once the owner calls setRecordings() again.
 * Painting and hit testing both read the shared scene, which holds raw pointers into recordings,
 * so the two must be replaced together.
 */
#include "bankwindow/TrackViewComponent.h"

#include "plot/PlotPalette.h"

#include <cmath>

namespace
{
const char* const emptyText = "The engine's speed through each recording shows here once it is tracked";

// A press that moves less than this, in pixels, is a click.
constexpr float dragThreshold = 3.0f;

// How many times shorter the window gets for each unit the wheel turns,
// as a power of two: a notch of a common wheel (about 0.2) zooms in by
// about a third.
constexpr double wheelZoomOctaves = 2.0;

constexpr int editorWidth = 90, editorHeight = 24;
constexpr int readoutHeight = 20, readoutPadding = 6;
constexpr float readoutAlpha = 0.85f;
constexpr float readoutFontHeight = 13.0f;

// Digits and a point: the RPM typed at a moment.
const juce::String rpmCharacters { "0123456789." };
constexpr int longestRpmText = 8;

// Used for a recording whose plan is null, so that code reading a scene recording's bank needs no
// null check. It has static lifetime, so the scene may keep a pointer to it.
const PlannedBank noPlan;
} // namespace

TrackViewComponent::TrackViewComponent()
{
    // Leaves no way to type a minus sign or an exponent, but an empty text can still be entered;
    // rpmTyped() deals with that.
    rpmEditor.setInputRestrictions (longestRpmText, rpmCharacters);
    rpmEditor.setJustification (juce::Justification::centredRight);
    rpmEditor.setTextToShowWhenEmpty ("rpm", juce::Colours::grey);
    rpmEditor.onReturnKey = [this] { rpmTyped(); };
    rpmEditor.onEscapeKey = [this] { rpmEditor.setVisible (false); };
    // Clicking elsewhere counts as cancelling: only Return sends the typed RPM.
    rpmEditor.onFocusLost = [this] { rpmEditor.setVisible (false); };
    // Added without being made visible; openRpmEditor() shows it when it is needed.
    addChildComponent (rpmEditor);
    scene.perPixel = true;
    scene.titled = false;
    scene.window = window;
}

// The length of time that panning, zooming and stretches are kept within. It reads the scene
// rather than recordings, so it is up to date only once setRecordings() has refilled the scene.
double TrackViewComponent::longest() const
{
    return longestSeconds (scene.recordings);
}

void TrackViewComponent::setRecordings (std::vector<TrackViewRecording> newRecordings)
{
    // Must be read before the scene is cleared, as the old length cannot be worked out afterwards.
    const auto longestBefore = longest();
    recordings = std::move (newRecordings);
    scene.recordings.clear();
    scene.waveforms.clear();

    for (const auto& recording : recordings)
    {
        // The scene gets plain pointers, while the shared pointers in recordings keep the plans
        // and waveforms alive. Changing recordings without rebuilding the scene would leave these
        // dangling.
        scene.recordings.push_back ({ recording.load, recording.plan != nullptr ? recording.plan.get() : &noPlan, recording.sampleRate, recording.numSamples });
        scene.waveforms.push_back (recording.waveform.get());
    }

    // What pointed into the old plans must point into the new ones.
    const auto exists = [this] (LoopRef loop) {
        // The recording is checked first, because the second test indexes with it.
        return juce::isPositiveAndBelow (loop.recording, (int) scene.recordings.size())
               && juce::isPositiveAndBelow (loop.loop, (int) scene.recordings[(size_t) loop.recording].bank->loops.size());
    };

    if (scene.selectedLoop.has_value() && ! exists (*scene.selectedLoop))
        scene.selectedLoop.reset();

    scene.refused.erase (std::remove_if (scene.refused.begin(), scene.refused.end(), [&] (const RefusedPlacement& placement) { return ! exists (placement.loop); }), scene.refused.end());
    // A drag in progress refers to a band of the old plan, so it is dropped. The gesture has to
    // end with it: finishPress() reads scene.moving without a check while the gesture is
    // movingBand.
    scene.moving.reset();
    press.gesture = Gesture::none;

    if (scene.stretch.has_value() && ! juce::isPositiveAndBelow (scene.stretch->recording, (int) scene.recordings.size()))
        scene.stretch.reset();

    // New plans of the same recordings keep the user's zoom; a different length shows everything
    // from the start.
    if (! juce::approximatelyEqual (longest(), longestBefore))
        setWindow ({ 0.0, longest() });

    repaint();
}

void TrackViewComponent::setSelectedLoop (std::optional<LoopRef> loop)
{
    scene.selectedLoop = loop;
    repaint();
}

// Each placement must name a loop of the recordings now set, since hit testing looks its band up
// without a check. setRecordings() drops those whose loop is gone.
void TrackViewComponent::setRefusedPlacements (std::vector<RefusedPlacement> refused)
{
    scene.refused = std::move (refused);
    repaint();
}

// Takes the window as it is given, without limiting it; the panning and zooming here limit theirs
// beforehand. The scene's copy must follow, as the geometry is made from the scene.
void TrackViewComponent::setWindow (TimeWindow newWindow)
{
    window = newWindow;
    scene.window = window;
    repaint();
}

void TrackViewComponent::clearStretch()
{
    // Both gestures need a stretch to finish on, and mouseDrag() writes to it unchecked while one
    // is being selected, so the gesture ends before the stretch goes.
    if (press.gesture == Gesture::selectingStretch || press.gesture == Gesture::pressingCandidate)
        press.gesture = Gesture::none;

    scene.stretch.reset();
    repaint();
}

TrackGeometry TrackViewComponent::getGeometry() const
{
    return TrackGeometry::of (getLocalBounds(), scene);
}

void TrackViewComponent::paint (juce::Graphics& g)
{
    g.fillAll (plotPalette::background);

    // Axes over nothing would only show made-up times and speeds.
    if (recordings.empty())
    {
        g.setColour (plotPalette::axisText);
        g.drawText (emptyText, getLocalBounds(), juce::Justification::centred);
        return;
    }

    paintTrack (g, getLocalBounds(), scene);

    // Drawn after the track so that it lies on top, on a box nearly opaque enough to hide the
    // lines beneath.
    if (readout.isEmpty())
        return;

    const juce::Font font (readoutFontHeight);
    const auto area = getGeometry().getArea().toNearestInt();
    const juce::Rectangle<int> box (area.getX() + readoutPadding, area.getY() + readoutPadding, font.getStringWidth (readout) + 2 * readoutPadding, readoutHeight);
    g.setColour (plotPalette::background.withAlpha (readoutAlpha));
    g.fillRect (box);
    g.setColour (plotPalette::axisText);
    g.setFont (font);
    g.drawText (readout, box.reduced (readoutPadding, 0), juce::Justification::centredLeft);
}

void TrackViewComponent::resized()
{
    // The editor sits at the pixel that was double-clicked, which stands for another moment once
    // the plot changes size. Text not yet entered is dropped.
    rpmEditor.setVisible (false);
}

void TrackViewComponent::showReadout (juce::Point<float> point)
{
    const auto geometry = getGeometry();
    const auto text = geometry.getArea().contains (point) && ! scene.recordings.empty() ? describe (readoutAt (scene, geometry, point), scene) : juce::String();

    // The pointer moves far more often than the text changes, so the plot is repainted only when
    // it does.
    if (text != readout)
    {
        readout = text;
        repaint();
    }
}

void TrackViewComponent::mouseMove (const juce::MouseEvent& event)
{
    showReadout (event.position);
}

void TrackViewComponent::mouseExit (const juce::MouseEvent&)
{
    // A point above and left of the component lies outside the plot, which empties the readout.
    showReadout ({ -1.0f, -1.0f });
}

void TrackViewComponent::mouseDown (const juce::MouseEvent& event)
{
    const auto geometry = getGeometry();
    // The window and the hit are kept as they were at the press, so later drags are measured from
    // a fixed start. The gesture stays none on the early return below, which makes the drag and
    // release that follow do nothing.
    press = { Gesture::none, event.position, window, trackHitAt (scene, geometry, event.position) };

    if (scene.recordings.empty() || ! geometry.getArea().contains (event.position) || event.getNumberOfClicks() > 1)
        return;

    if (event.mods.isShiftDown())
    {
        const auto seconds = geometry.secondsAt (event.position.x);
        // The stretch belongs to the recording whose track is nearest the press and stays with it
        // wherever the drag goes. The last member, false, holds back the candidate lines until
        // release.
        scene.stretch = TrackStretch { nearestRecording (scene, seconds, geometry.rpmAt (event.position.y)), seconds, seconds, false };
        press.gesture = Gesture::selectingStretch;
        repaint();
        return;
    }

    switch (press.hit.target)
    {
        case TrackTarget::band:
            press.gesture = Gesture::pressingBand;
            break;
        case TrackTarget::candidate:
            press.gesture = Gesture::pressingCandidate;
            break;
        case TrackTarget::nothing:
            press.gesture = Gesture::panning;
            break;
    }
}

double TrackViewComponent::secondsBetween (float fromX, float toX) const
{
    // Uses the window's length at the press. With a plot 500 pixels wide showing 10 s, a move of
    // 100 pixels is 2 s.
    return (double) ((toX - fromX) / getGeometry().getArea().getWidth()) * press.window.length();
}

void TrackViewComponent::moveBand (juce::Point<float> point)
{
    const auto loop = press.hit.loop;
    // The offset is the whole distance from the press, not a step added to the last one, so a band
    // held at its recording's edge follows again as soon as the pointer comes back.
    scene.moving = MovingLoop { loop, allowedOffset (scene, loop, secondsBetween (press.at.x, point.x)) };
}

void TrackViewComponent::mouseDrag (const juce::MouseEvent& event)
{
    const auto moved = event.position.getDistanceFrom (press.at) >= dragThreshold;

    switch (press.gesture)
    {
        case Gesture::pressingBand:
            if (moved)
            {
                // From here on the threshold no longer applies, so the band can also be brought
                // back to where it began.
                press.gesture = Gesture::movingBand;
                moveBand (event.position);
            }
            break;
        case Gesture::movingBand:
            moveBand (event.position);
            break;
        case Gesture::panning:
            // Dragging right moves the window earlier, hence the minus. Starting from press.window
            // each time keeps small errors from adding up.
            if (moved)
                setWindow (pannedWindow (press.window, -secondsBetween (press.at.x, event.position.x), longest()));
            break;
        case Gesture::selectingStretch:
            // The pointer may leave the plot during a drag, so the end is held within the
            // recordings. It may come before the start.
            scene.stretch->end = juce::jlimit (0.0, longest(), getGeometry().secondsAt (event.position.x));
            break;
        case Gesture::pressingCandidate:
        case Gesture::none:
            break;
    }

    showReadout (event.position);
    repaint();
}

void TrackViewComponent::mouseUp (const juce::MouseEvent& event)
{
    finishPress (event.position);
}

// Ends the gesture before any callback, working from a copy of the press, so that an owner may
// call setRecordings() from within one.
void TrackViewComponent::finishPress (juce::Point<float> point)
{
    const auto finished = press;
    press.gesture = Gesture::none;
    repaint();

    if (finished.gesture == Gesture::selectingStretch)
    {
        // A Shift-click, or a stretch too narrow to see, picks nothing.
        if (std::abs (point.x - finished.at.x) < dragThreshold)
            scene.stretch.reset();
        else
            scene.stretch->withCandidates = true;
    }
    else if (finished.gesture == Gesture::movingBand)
    {
        const auto loop = finished.hit.loop;
        const auto& recording = scene.recordings[(size_t) loop.recording];
        // Worked out before scene.moving is cleared, as it needs the offset. A loop shown from
        // sample 96000 at 48000 Hz and dragged by 0.5 s is reported as starting at 2.5 s.
        const auto start = (double) samplesShown (scene, loop).getStart() / recording.sampleRate + scene.moving->offsetSeconds;
        scene.moving.reset();

        if (onLoopMoved != nullptr)
            onLoopMoved (loop, start);
    }
    else if (finished.gesture == Gesture::pressingBand)
    {
        scene.selectedLoop = finished.hit.loop;

        if (onLoopSelected != nullptr)
            onLoopSelected (finished.hit.loop);
    }
    else if (finished.gesture == Gesture::pressingCandidate && scene.stretch.has_value())
    {
        const auto stretch = *scene.stretch;
        // The anchors are computed while the stretch still exists, then it is cleared, so its
        // candidate lines are gone by the time the owner answers.
        const auto anchors = candidateAnchors (scene.recordings[(size_t) stretch.recording], stretch, candidateRatios[(size_t) finished.hit.candidate]);
        scene.stretch.reset();

        if (onAnchors != nullptr && ! anchors.empty())
            onAnchors (stretch.recording, anchors);
    }
}

void TrackViewComponent::mouseDoubleClick (const juce::MouseEvent& event)
{
    if (! scene.recordings.empty() && getGeometry().getArea().contains (event.position))
        openRpmEditor (event.position);
}

void TrackViewComponent::openRpmEditor (juce::Point<float> point)
{
    const auto geometry = getGeometry();
    // The moment and recording are remembered here for rpmTyped(), which runs only when Return is
    // pressed.
    editedAnchor.seconds = geometry.secondsAt (point.x);
    editedRecording = nearestRecording (scene, editedAnchor.seconds, geometry.rpmAt (point.y));

    const auto& recording = scene.recordings[(size_t) editedRecording];
    const auto tracked = trackedRpmAt (recording.bank->track, (juce::int64) std::llround (editedAnchor.seconds * recording.sampleRate));
    // Offers the tracked speed as a start, or the pointer's own height on the RPM axis where no
    // engine was tracked.
    rpmEditor.setText (juce::String (juce::roundToInt (tracked.value_or (geometry.rpmAt (point.y)))), false);
    rpmEditor.setBounds (juce::Rectangle<int> (editorWidth, editorHeight).withPosition (point.toInt()).constrainedWithin (getLocalBounds()));
    rpmEditor.setVisible (true);
    rpmEditor.selectAll();

    // JUCE expects a component to be showing before it takes the keyboard focus.
    if (isShowing())
        rpmEditor.grabKeyboardFocus();
}

void TrackViewComponent::rpmTyped()
{
    const auto rpm = rpmEditor.getText().getDoubleValue();
    rpmEditor.setVisible (false);

    // An empty text reads as 0, so it asks for nothing.
    if (rpm > 0.0 && onAnchors != nullptr)
        onAnchors (editedRecording, { { editedAnchor.seconds, rpm } });
}

void TrackViewComponent::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (scene.recordings.empty() || wheel.deltaY == 0.0f)
        return;

    const auto around = getGeometry().secondsAt (event.position.x);
    // A wheel step of 0.2 gives a factor of 2 to the power -0.4, about 0.76, so 10 s become about
    // 7.6 s. Turning the other way lengthens the window.
    setWindow (zoomedWindow (window, around, std::exp2 (-(double) wheel.deltaY * wheelZoomOctaves), longest()));
    // Comes after the zoom, since the readout depends on the new geometry.
    showReadout (event.position);
}

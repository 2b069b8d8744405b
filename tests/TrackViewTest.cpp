/*
 * Tests the track view from its arithmetic up to its pixels, on one synthetic ramp that is planned
 * once and shared read-only. The geometry, hit and readout functions are tested directly with a
 * TrackScene. The component is tested by sending it mouse events and comparing its callbacks with
 * positions worked out from the same scene functions. Because geometry depends on the visible
 * window, a test sets the window first and asks for bands and coordinates afterwards. The last
 * tests compare two ways of drawing and check the waveform summary against a plain search.
 */
#include "EngineSweep.h"
#include "bankwindow/TrackViewComponent.h"
#include "session/RampBank.h"

#include <gtest/gtest.h>

using namespace fixtures;

namespace
{
constexpr int viewWidth = 1280, viewHeight = 500;

/** A ramp up from 1500 to 6000 rpm in 6 s, held 1 s, down in 5 s, planned
    at four RPMs: planned once for every test, since tracking takes a while. */
struct PlannedRamp
{
    // Members are initialised in the order they are declared: the signal and the plan are made
    // from the sweep, and the waveform from the signal. Moving one above what it reads would use
    // an unbuilt member.
    EngineSweep sweep = makeEngineSweep (48000, 1500.0, 6000.0, { 6.0, 1.0, 5.0 }, 4, 4, 1);
    SharedSignal signal = std::make_shared<const juce::AudioBuffer<float>> (sweep.signal);
    std::shared_ptr<const PlannedBank> plan = std::make_shared<const PlannedBank> (planBank (sweep.signal, sweep.sampleRate, request()));
    std::shared_ptr<const WaveformSummary> waveform = std::make_shared<const WaveformSummary> (signal);

    // Static because it is called while the object is still being built, and it needs no member.
    static BankRequest request()
    {
        BankRequest request;
        request.range = { 4, 4, 1000.0, 8000.0 };
        // These lie inside the ramp's 1500 to 6000 rpm, so the engine passes each of them going up
        // and again coming down.
        request.targetRpms = { 2000.0, 3000.0, 4000.0, 5000.0 };
        request.seconds = 0.25;
        return request;
    }

    // The cast keeps the fraction of a second that a division of whole numbers would drop.
    double seconds() const { return (double) sweep.signal.getNumSamples() / sweep.sampleRate; }
    // Shares ownership of plan and waveform with the view, whereas plotted() lends a bare pointer
    // to the plan. That pointer stays good because ramp() lives until the program ends.
    TrackViewRecording recording() const { return { {}, plan, sweep.sampleRate, sweep.signal.getNumSamples(), waveform }; }
    BankPlotRecording plotted() const { return { {}, plan.get(), sweep.sampleRate, sweep.signal.getNumSamples() }; }
};

// Built on first use and then kept. It is const, so no test can change what the next one sees.
const PlannedRamp& ramp()
{
    static const PlannedRamp planned;
    return planned;
}

// A scene with this one recording, which is why the LoopRefs in these tests have 0 as their first
// number. Without a window the scene's own is left empty.
TrackScene sceneOf (std::optional<TimeWindow> window = {})
{
    TrackScene scene;
    scene.recordings = { ramp().plotted() };
    scene.window = window;
    return scene;
}

// An event at `at` for a press that began at `down`. The last argument tells the component whether
// the mouse has moved since the press, so equal points make a click and different ones a drag.
juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> at, juce::Point<float> down, juce::ModifierKeys mods = {}, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), at, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, down, now, clicks, at != down };
}

/** A press at `from`, moved to `to` in a few steps, and let go there. */
void drag (juce::Component& component, juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods = {})
{
    component.mouseDown (mouseAt (component, from, from, mods));

    // The last step is at `to` itself, so the component has seen the final position before the
    // button is let go. Each event names `from` as the place of the press.
    for (const auto fraction : { 0.25f, 0.5f, 1.0f })
        component.mouseDrag (mouseAt (component, from + (to - from) * fraction, from, mods));

    component.mouseUp (mouseAt (component, to, from, mods));
}

void click (juce::Component& component, juce::Point<float> at)
{
    // The drag events are still sent, but as they never leave the press, the view has to take the
    // whole for a click.
    drag (component, at, at);
}

class TrackViewTest : public testing::Test
{
protected:
    TrackViewComponent view;

    void SetUp() override
    {
        // The tests below index loops 0 and 1 directly. If this fails, the test body is not run.
        ASSERT_GE (ramp().plan->loops.size(), 3u);
        view.setSize (viewWidth, viewHeight);
        view.setRecordings ({ ramp().recording() });
    }

    // Where the loop's band is in the view's present window. It has to be asked again after the
    // window changes.
    juce::Rectangle<float> bandOfLoop (int loop) const
    {
        TrackScene scene = sceneOf (view.getWindow());
        return loopBand (ramp().plan->loops[(size_t) loop], TrackGeometry::of (view.getLocalBounds(), scene), ramp().sweep.sampleRate);
    }

    /** A window of `seconds` around the middle of a loop's stretch. */
    TimeWindow windowAroundLoop (int loop, double seconds) const
    {
        // The middle is taken in samples and then turned into seconds. A loop from 96000 to 144000
        // at 48000 Hz has its middle at 2.5 s, so 2 seconds around it run from 1.5 to 3.5. The
        // result is not limited to the recording.
        const auto& cut = ramp().plan->loops[(size_t) loop];
        const auto middle = (double) (cut.sourceStart + cut.sourceEnd) / 2.0 / ramp().sweep.sampleRate;
        return { middle - seconds / 2, middle + seconds / 2 };
    }
};
} // namespace

TEST (TrackGeometryTest, TimeAndRpmRoundTripUnderZoomAndPan)
{
    // The whole ramp, half a second, 50 ms, and a smaller plot away from the origin, where a
    // forgotten offset would show.
    const struct
    {
        TimeWindow window;
        juce::Rectangle<int> bounds;
    } cases[] = {
        { { 0.0, 12.0 }, { 0, 0, viewWidth, viewHeight } },
        { { 0.0, 0.5 }, { 0, 0, viewWidth, viewHeight } },
        { { 7.25, 7.3 }, { 0, 0, viewWidth, viewHeight } },
        { { 3.0, 9.5 }, { 40, 30, 700, 300 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.window.start) + " to " + juce::String (c.window.end));
        const auto geometry = TrackGeometry::of (c.bounds, sceneOf (c.window));
        const auto area = geometry.getArea();

        // The window's two ends fall on the plot area's left and right edges, not on those of the
        // bounds.
        EXPECT_NEAR (geometry.x (c.window.start), area.getX(), 1e-3);
        EXPECT_NEAR (geometry.x (c.window.end), area.getRight(), 1e-3);

        for (const auto fraction : { 0.0, 0.3, 0.77, 1.0 })
        {
            const auto seconds = c.window.start + fraction * c.window.length();
            // The tolerance shrinks with the window: a millionth of it is 12 microseconds for the
            // whole ramp, but 50 nanoseconds for the 50 ms window.
            EXPECT_NEAR (geometry.secondsAt (geometry.x (seconds)), seconds, c.window.length() * 1e-6);

            const auto rpm = geometry.lowestRpm() + fraction * (geometry.highestRpm() - geometry.lowestRpm());
            EXPECT_NEAR (geometry.rpmAt (geometry.y (rpm)), rpm, 0.05);
            // The other way round, from a pixel to a time and back.
            EXPECT_NEAR (geometry.x (geometry.secondsAt (area.getX() + (float) fraction * area.getWidth())), area.getX() + fraction * area.getWidth(), 1e-3);
        }
    }
}

TEST (TrackGeometryTest, ZoomingKeepsTheMomentUnderThePointerAndStaysInsideTheRecording)
{
    const auto longest = 12.0;
    // None of these reaches an edge of the recording, so the length is exactly scaled. Zooming 0
    // to 12 around 1 by 0.1 gives 1.2 s with the moment still a twelfth of the way in: 0.9 to 2.1.
    // Zooming 2 to 4 around 3.5 by 1.5 gives 1.25 to 4.25.
    const struct
    {
        TimeWindow window;
        double around, factor;
    } cases[] = {
        { { 0.0, 12.0 }, 6.0, 0.5 }, // in, in the middle
        { { 0.0, 12.0 }, 1.0, 0.1 }, // in, near the start
        { { 2.0, 4.0 }, 3.5, 1.5 }, // out, inside
        { { 5.0, 5.2 }, 5.05, 0.6 },
    };

    for (const auto& c : cases)
    {
        const auto zoomed = zoomedWindow (c.window, c.around, c.factor, longest);
        EXPECT_NEAR (zoomed.length(), c.window.length() * c.factor, 1e-9);

        // The moment stays at the same fraction of the window: under the pointer.
        EXPECT_NEAR ((c.around - zoomed.start) / zoomed.length(), (c.around - c.window.start) / c.window.length(), 1e-9);
    }

    // At the edges the window stops at the recording's ends, never shorter
    // than the shortest or longer than the recording.
    EXPECT_EQ (zoomedWindow ({ 0.0, 12.0 }, 6.0, 4.0, longest).start, 0.0);
    // Four times 12 s would be 48 s, so the window becomes the whole recording.
    EXPECT_EQ (zoomedWindow ({ 0.0, 12.0 }, 6.0, 4.0, longest).end, longest);
    // A factor of 1e-4 asks for 10 microseconds and gets the shortest window allowed.
    EXPECT_NEAR (zoomedWindow ({ 1.0, 1.1 }, 1.05, 1e-4, longest).length(), shortestWindowSeconds, 1e-12);
    EXPECT_EQ (pannedWindow ({ 1.0, 3.0 }, -5.0, longest).start, 0.0);
    EXPECT_EQ (pannedWindow ({ 1.0, 3.0 }, 20.0, longest).end, longest);
    // Away from the edges the shift is taken in full: 1 s plus 2.5 s.
    EXPECT_NEAR (pannedWindow ({ 1.0, 3.0 }, 2.5, longest).start, 3.5, 1e-12);
}

TEST_F (TrackViewTest, EachBandHitsItsLoopWholeAndZoomedAndNothingElseDoes)
{
    const auto& loops = ramp().plan->loops;

    // The empty window stands for the whole recording; the other leaves one second around loop 1.
    for (const auto window : { std::optional<TimeWindow> {}, std::optional<TimeWindow> { windowAroundLoop (1, 1.0) } })
    {
        const auto scene = sceneOf (window.value_or (TimeWindow { 0.0, ramp().seconds() }));
        const auto geometry = TrackGeometry::of (view.getLocalBounds(), scene);

        for (size_t i = 0; i < loops.size(); ++i)
        {
            const auto band = loopBand (loops[i], geometry, ramp().sweep.sampleRate);

            // Zoomed in, some loops lie outside the plot, where a hit is not expected.
            if (! geometry.getArea().contains (band.getCentre()))
                continue;

            SCOPED_TRACE (loops[i].targetRpm);
            const auto hit = trackHitAt (scene, geometry, band.getCentre());
            EXPECT_EQ (hit.target, TrackTarget::band);
            // A hit names the recording first and the loop within it second.
            EXPECT_EQ (hit.loop, (LoopRef { 0, (int) i }));

            // Above the band, by more than the reach of a small one: nothing.
            const juce::Point<float> above (band.getCentreX(), band.getY() - smallestBandToHit);
            EXPECT_EQ (trackHitAt (scene, geometry, above).target, TrackTarget::nothing);
        }
    }

    // Outside the plot nothing is hit, wherever the band would be.
    const auto scene = sceneOf (TimeWindow { 0.0, ramp().seconds() });
    const auto geometry = TrackGeometry::of (view.getLocalBounds(), scene);
    const auto band = loopBand (loops[0], geometry, ramp().sweep.sampleRate);
    // This point has the right height but lies left of the plot area.
    EXPECT_EQ (trackHitAt (scene, geometry, { 10.0f, band.getCentreY() }).target, TrackTarget::nothing);
}

TEST_F (TrackViewTest, ARefusedPlaceHitsItsLoopAndTheLoopsOwnPlaceNoLonger)
{
    const auto& loop = ramp().plan->loops[1];
    // Two seconds earlier, in samples: -96000 at 48000 Hz.
    const auto shift = (juce::int64) (-2 * ramp().sweep.sampleRate);
    auto scene = sceneOf (TimeWindow { 0.0, ramp().seconds() });
    const auto geometry = TrackGeometry::of (view.getLocalBounds(), scene);
    // Taken from the loop itself, so it still gives the old place once the scene holds a refused
    // one.
    const auto ownPlace = loopBand (loop, geometry, ramp().sweep.sampleRate).getCentre();
    scene.refused = { { { 0, 1 }, loop.sourceStart + shift, loop.sourceEnd + shift, "too far from its rpm" } };
    // The same loop's band, laid over another stretch of the recording.
    const auto band = bandOver (loop, loop.sourceStart + shift, loop.sourceEnd + shift, geometry, ramp().sweep.sampleRate);
    const auto refusedPlace = band.getCentre();

    EXPECT_EQ (trackHitAt (scene, geometry, refusedPlace).loop, (LoopRef { 0, 1 }));
    // Only this loop must be gone from here; the test does not mind if something else is hit.
    EXPECT_NE (trackHitAt (scene, geometry, ownPlace).loop, (LoopRef { 0, 1 }));

    // And it is drawn red there.
    view.setRefusedPlacements (scene.refused);
    // The pixel below is looked up with the geometry of the whole recording, so the view must
    // still be showing all of it.
    const auto image = view.createComponentSnapshot (view.getLocalBounds());
    // Off the middle, where the line of its RPM runs across.
    const auto pixel = image.getPixelAt (juce::roundToInt (refusedPlace.x), juce::roundToInt (refusedPlace.y + 0.25f * band.getHeight()));
    // Red has to lead both other colours by a clear margin, which grey or white cannot do.
    EXPECT_GT (pixel.getRed(), pixel.getGreen() + 40);
    EXPECT_GT (pixel.getRed(), pixel.getBlue() + 40);
}

TEST_F (TrackViewTest, DraggingABandAsksForItsLoopAtTheTimeItWasDraggedTo)
{
    // A close window makes the drag a small move in time: 150 pixels of a plot just under 1280
    // wide are about a quarter of a second.
    view.setWindow (windowAroundLoop (1, 2.0));
    std::vector<std::pair<LoopRef, double>> moves;
    std::vector<LoopRef> selections;
    view.onLoopMoved = [&] (LoopRef loop, double start) { moves.push_back ({ loop, start }); };
    view.onLoopSelected = [&] (LoopRef loop) { selections.push_back (loop); };

    const auto band = bandOfLoop (1);
    const auto dx = 150.0f;
    // Kept from before the drag, both to turn pixels into seconds and to show afterwards that the
    // view did not pan.
    const auto windowBefore = view.getWindow();
    drag (view, band.getCentre(), band.getCentre() + juce::Point<float> (dx, 0.0f));

    ASSERT_EQ (moves.size(), 1u);
    EXPECT_EQ (moves[0].first, (LoopRef { 0, 1 }));
    const auto& loop = ramp().plan->loops[1];
    // The loop's own start plus the dragged distance as a share of the plot's width. Using the
    // plot area and not the component's width matters, since the margins carry no time.
    const auto expected = (double) loop.sourceStart / ramp().sweep.sampleRate + dx / view.getGeometry().getArea().getWidth() * windowBefore.length();
    EXPECT_NEAR (moves[0].second, expected, 1.0 / ramp().sweep.sampleRate);
    // A drag must not count as a click on the loop as well.
    EXPECT_TRUE (selections.empty());

    // Dragging a band moves the band, not the view.
    EXPECT_EQ (view.getWindow().start, windowBefore.start);

    // A click on it selects its loop, and moves nothing.
    click (view, band.getCentre());
    // The view only reports a move and leaves the plan alone, so the band was still at its old
    // place to be clicked. That click added no second move.
    EXPECT_EQ (moves.size(), 1u);
    ASSERT_EQ (selections.size(), 1u);
    EXPECT_EQ (selections[0], (LoopRef { 0, 1 }));
    EXPECT_EQ (view.getSelectedLoop(), std::optional<LoopRef> ({ 0, 1 }));
}

TEST_F (TrackViewTest, ABandDraggedPastTheEndOfItsRecordingStopsThere)
{
    std::optional<double> start;
    view.onLoopMoved = [&] (LoopRef, double seconds) { start = seconds; };
    const auto band = bandOfLoop (0);
    // The pointer ends 400 pixels beyond the view's right edge, where no time of the recording
    // lies.
    drag (view, band.getCentre(), { (float) viewWidth + 400.0f, band.getCentreY() });

    ASSERT_TRUE (start.has_value());
    const auto& loop = ramp().plan->loops[0];
    // The loop keeps its full length and its end, not its start, comes to rest at the recording's
    // end, to within a sample.
    EXPECT_NEAR (*start + (double) (loop.sourceEnd - loop.sourceStart) / ramp().sweep.sampleRate, ramp().seconds(), 1.0 / ramp().sweep.sampleRate);
}

TEST_F (TrackViewTest, TheWheelZoomsAroundThePointerAndDraggingTheBackgroundPans)
{
    // Five pixels below the plot's top edge, so that the press lands on the background and not on
    // a band.
    const auto y = view.getGeometry().getArea().getY() + 5.0f;

    for (const auto x : { 100.0f, 640.0f, 1100.0f })
    {
        // Set again for each pointer position, because the zooming below has changed it.
        view.setWindow ({ 3.0, 9.0 });
        const auto before = view.getGeometry().secondsAt (x);
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = 0.2f;
        view.mouseWheelMove (mouseAt (view, { x, y }, { x, y }), wheel);

        EXPECT_LT (view.getWindow().length(), 6.0);
        EXPECT_NEAR (view.getGeometry().secondsAt (x), before, 1e-9);

        // Turned back further than it was turned in, so the window ends up wider than the 6 s it
        // began with.
        wheel.deltaY = -0.3f;
        view.mouseWheelMove (mouseAt (view, { x, y }, { x, y }), wheel);
        EXPECT_GT (view.getWindow().length(), 6.0);
        EXPECT_NEAR (view.getGeometry().secondsAt (x), before, 1e-9);
    }

    view.setWindow ({ 2.0, 6.0 });
    const auto width = view.getGeometry().getArea().getWidth();
    // A quarter of the plot's width is one second of this 4 s window. Dragging to the left brings
    // later times into view: 2 to 6 becomes 3 to 7.
    drag (view, { 700.0f, y }, { 700.0f - width / 4, y });
    EXPECT_NEAR (view.getWindow().start, 3.0, 1e-6);
    EXPECT_NEAR (view.getWindow().end, 7.0, 1e-6);
}

TEST_F (TrackViewTest, HoveringReadsOutTheTimeTheTrackedRpmAndTheCycle)
{
    const auto& cycles = ramp().plan->cycles;
    const auto& cycle = cycles[cycles.size() / 3];
    // The middle of the cycle, so that an error of a pixel cannot land in a neighbouring one.
    const auto sample = cycle.startSample + cycle.numSamples / 2;
    const auto seconds = (double) sample / ramp().sweep.sampleRate;
    // A window of 0.1 s is 4800 samples over nearly 1280 pixels, or about four samples to the
    // pixel.
    view.setWindow ({ seconds - 0.05, seconds + 0.05 });

    const auto geometry = view.getGeometry();
    const auto rpm = trackedRpmAt (ramp().plan->track, sample);
    // There is no value where the track has none, and the point below needs one.
    ASSERT_TRUE (rpm.has_value());
    const juce::Point<float> at (geometry.x (seconds), geometry.y (*rpm));

    const auto readout = readoutAt (sceneOf (view.getWindow()), geometry, at);
    // A pointer can't be more exact than one pixel, so that is the tolerance.
    EXPECT_NEAR (readout.seconds, seconds, view.getWindow().length() / geometry.getArea().getWidth());
    ASSERT_TRUE (readout.cycle.has_value());
    EXPECT_EQ (*readout.cycle, cycles.size() / 3);
    EXPECT_EQ (readout.cycleValid, cycle.isValid);
    ASSERT_TRUE (readout.rpm.has_value());
    EXPECT_NEAR (*readout.rpm, *rpm, 1.0);

    // Where the true speed was known, the read-out RPM is near it.
    EXPECT_NEAR (*readout.rpm, ramp().sweep.rpm[(size_t) sample], 0.01 * ramp().sweep.rpm[(size_t) sample]);

    view.mouseMove (mouseAt (view, at, at));
    // The text counts cycles from zero, as the plan does.
    EXPECT_TRUE (view.getReadout().contains ("cycle " + juce::String (cycles.size() / 3)));
    EXPECT_TRUE (view.getReadout().contains (" " + juce::String (juce::roundToInt (*readout.rpm)) + " rpm")) << view.getReadout();
    // Leaving the view empties the text, so no stale reading stays behind.
    view.mouseExit (mouseAt (view, { -1.0f, -1.0f }, { -1.0f, -1.0f }));
    EXPECT_TRUE (view.getReadout().isEmpty());
}

TEST_F (TrackViewTest, CycleAtFindsTheCycleHoldingASample)
{
    const auto& cycles = ramp().plan->cycles;
    ASSERT_GT (cycles.size(), 10u);

    // The first, a middle and the last cycle, so a search that goes wrong at either end is caught.
    for (const auto index : { (size_t) 0, cycles.size() / 2, cycles.size() - 1 })
    {
        const auto& cycle = cycles[index];
        EXPECT_EQ (cycleAt (cycles, cycle.startSample), index);
        // A cycle's last sample still belongs to it; one further is past its end.
        EXPECT_EQ (cycleAt (cycles, cycle.startSample + cycle.numSamples - 1), index);
    }

    // Just before the first cycle and just after the last there is no index to give, not the
    // nearest one.
    EXPECT_FALSE (cycleAt (cycles, cycles.front().startSample - 1).has_value());
    EXPECT_FALSE (cycleAt (cycles, cycles.back().startSample + cycles.back().numSamples).has_value());
}

TEST_F (TrackViewTest, AShiftDraggedStretchOffersCandidatesAndAClickedOneGivesItsAnchors)
{
    // The stretch through 2 to 3 s, on the way up.
    view.setWindow ({ 1.0, 4.0 });
    std::vector<std::pair<int, std::vector<TrackAnchor>>> given;
    view.onAnchors = [&] (int recording, std::vector<TrackAnchor> anchors) { given.push_back ({ recording, std::move (anchors) }); };

    const auto geometry = view.getGeometry();
    const auto y = geometry.y (2500.0);
    // Shift makes this a choice of a stretch; without it, dragging the background pans.
    drag (view, { geometry.x (2.0), y }, { geometry.x (3.0), y }, juce::ModifierKeys::shiftModifier);

    const auto stretch = view.getStretch();
    ASSERT_TRUE (stretch.has_value());
    EXPECT_TRUE (stretch->withCandidates);
    // Start and end are ordered first, so this holds whichever way round the stretch keeps them.
    EXPECT_NEAR (std::min (stretch->start, stretch->end), 2.0, 0.01);
    EXPECT_NEAR (std::max (stretch->start, stretch->end), 3.0, 0.01);

    for (size_t ratio = 0; ratio < candidateRatios.size(); ++ratio)
    {
        SCOPED_TRACE (candidateRatios[ratio].label());
        const auto scene = [&] {
            auto s = sceneOf (view.getWindow());
            s.stretch = stretch;
            return s;
        }();
        // Geometry is made from the whole scene, stretch included, so points on the candidate
        // lines are worked out with this one and not with the one from before the drag.
        const auto withCandidates = TrackGeometry::of (view.getLocalBounds(), scene);
        const auto seconds = 2.5;
        const auto rpm = trackedRpmAt (ramp().plan->track, (juce::int64) (seconds * ramp().sweep.sampleRate));
        ASSERT_TRUE (rpm.has_value());
        // A candidate line is the tracked RPM times its ratio: at a ratio of 2, a track at 3000
        // rpm has its line at 6000.
        const juce::Point<float> onLine (withCandidates.x (seconds), withCandidates.y (*rpm * candidateRatios[ratio].value()));

        const auto hit = trackHitAt (scene, withCandidates, onLine);
        EXPECT_EQ (hit.target, TrackTarget::candidate);
        // The hit gives the position in candidateRatios, not the ratio.
        EXPECT_EQ (hit.candidate, (int) ratio);
    }

    // Clicking the line at twice the track gives anchors at twice the track
    // along the whole stretch, and the stretch is done with.
    auto scene = sceneOf (view.getWindow());
    scene.stretch = stretch;
    const auto withCandidates = TrackGeometry::of (view.getLocalBounds(), scene);
    const auto rpm = *trackedRpmAt (ramp().plan->track, (juce::int64) (2.5 * ramp().sweep.sampleRate));
    // A plain click, without shift, so it chooses a line instead of starting another stretch.
    click (view, { withCandidates.x (2.5), withCandidates.y (2.0 * rpm) });

    ASSERT_EQ (given.size(), 1u);
    EXPECT_EQ (given[0].first, 0);
    const auto& anchors = given[0].second;
    ASSERT_GE (anchors.size(), 4u);
    // The anchors reach both ends of the stretch, not just the moment that was clicked.
    EXPECT_NEAR (anchors.front().seconds, std::min (stretch->start, stretch->end), 1e-9);
    EXPECT_NEAR (anchors.back().seconds, std::max (stretch->start, stretch->end), 1e-9);

    // Held against the speed the sweep was made with, not the tracked one, to within 2 percent.
    for (const auto& anchor : anchors)
        EXPECT_NEAR (anchor.rpm, 2.0 * ramp().sweep.rpm[(size_t) (anchor.seconds * ramp().sweep.sampleRate)], 0.02 * anchor.rpm);

    EXPECT_FALSE (view.getStretch().has_value());
}

TEST_F (TrackViewTest, AShiftClickPicksNoStretch)
{
    const auto geometry = view.getGeometry();
    // One pixel of movement with shift held is too little to be meant as a stretch.
    drag (view, { geometry.x (2.0), geometry.y (2500.0) }, { geometry.x (2.0) + 1.0f, geometry.y (2500.0) }, juce::ModifierKeys::shiftModifier);
    EXPECT_FALSE (view.getStretch().has_value());
}

TEST_F (TrackViewTest, ADoubleClickAsksForTheRpmAtThatMomentAndGivesOneAnchor)
{
    std::vector<TrackAnchor> given;
    view.onAnchors = [&] (int, std::vector<TrackAnchor> anchors) { given = std::move (anchors); };

    const auto geometry = view.getGeometry();
    const juce::Point<float> at (geometry.x (4.0), geometry.y (4000.0));
    // A complete first click, then a second press that carries a click count of 2 along with the
    // double click itself.
    view.mouseDown (mouseAt (view, at, at));
    view.mouseUp (mouseAt (view, at, at));
    view.mouseDown (mouseAt (view, at, at, {}, 2));
    view.mouseDoubleClick (mouseAt (view, at, at, {}, 2));
    view.mouseUp (mouseAt (view, at, at, {}, 2));

    juce::TextEditor* editor = nullptr;

    // The editor is looked for by type among the view's children, and only a visible one counts.
    for (auto* child : view.getChildren())
        if (auto* found = dynamic_cast<juce::TextEditor*> (child); found != nullptr && found->isVisible())
            editor = found;

    ASSERT_NE (editor, nullptr);

    // It offers the tracked RPM there to start from.
    EXPECT_NEAR (editor->getText().getDoubleValue(), *trackedRpmAt (ramp().plan->track, 4 * ramp().sweep.sampleRate), 1.0);

    // Calls the editor's return handler directly, so the test needs neither keyboard focus nor a
    // window on screen.
    editor->setText ("3333");
    editor->onReturnKey();
    ASSERT_EQ (given.size(), 1u);
    // The time comes from a pixel position and is good to one pixel; the RPM is typed and has to
    // arrive exactly.
    EXPECT_NEAR (given[0].seconds, 4.0, view.getWindow().length() / geometry.getArea().getWidth());
    EXPECT_EQ (given[0].rpm, 3333.0);
    EXPECT_FALSE (editor->isVisible());
}

/** The mean brightness (0 to 255) of each `block` by `block` square. */
std::vector<double> blockBrightness (const juce::Image& image, int block)
{
    std::vector<double> means;

    // Only squares that fit whole are counted: at a height of 500 and a block of 8 there are 62
    // rows, and the last 4 pixel rows are left out.
    for (int top = 0; top + block <= image.getHeight(); top += block)
    {
        for (int left = 0; left + block <= image.getWidth(); left += block)
        {
            auto sum = 0.0;

            for (int y = top; y < top + block; ++y)
                for (int x = left; x < left + block; ++x)
                    sum += 255.0 * image.getPixelAt (x, y).getPerceivedBrightness();

            // Added row by row from the top left, so in two images of the same size an index means
            // the same square.
            means.push_back (sum / (block * block));
        }
    }

    return means;
}

TEST_F (TrackViewTest, TheFastDrawingLooksLikeTheWholeOne)
{
    // The view draws a pixel at a time what the plot draws dot by dot and
    // point by point: seen a little from afar, the two pictures agree, at
    // the view's width and where several points share each column.
    constexpr int block = 8;
    // Out of 255, for the worst square.
    constexpr double mostDifference = 14.0;

    for (const auto width : { viewWidth, viewWidth / 4 })
    {
        SCOPED_TRACE (width);
        TrackScene scene = sceneOf();
        // Changes perPixel in the shared scene, so the scene keeps the setting of the last picture
        // drawn.
        const auto draw = [&] (bool perPixel) {
            juce::Image image (juce::Image::RGB, width, viewHeight, true);
            juce::Graphics g (image);
            scene.perPixel = perPixel;
            paintTrack (g, image.getBounds(), scene);
            return image;
        };

        const auto whole = draw (false);
        const auto fast = draw (true);
        const auto wholeBlocks = blockBrightness (whole, block);
        const auto fastBlocks = blockBrightness (fast, block);
        auto largest = 0.0;

        // Takes the worst square and not an average, because a short piece of track missing from
        // one drawing would vanish in a mean over thousands of squares.
        for (size_t i = 0; i < wholeBlocks.size(); ++i)
            largest = std::max (largest, std::abs (wholeBlocks[i] - fastBlocks[i]));

        EXPECT_LE (largest, mostDifference);

        // And the fast picture is not empty: the track runs through it.
        const auto geometry = TrackGeometry::of (whole.getBounds(), scene);
        const auto rpm = *trackedRpmAt (ramp().plan->track, 3 * ramp().sweep.sampleRate);
        const auto onTrack = fast.getPixelAt ((int) geometry.x (3.0), (int) geometry.y (rpm));
        // Red well above blue is the track's colour; an empty or grey pixel has the two about
        // equal.
        EXPECT_GT (onTrack.getRed(), onTrack.getBlue() + 60);
    }
}

TEST (WaveformSummaryTest, ExtremesHoldTheTrueOnesAndComeFromNoFurtherThanTheStretchAgain)
{
    juce::AudioBuffer<float> signal (1, 100000);
    // A fixed seed, so a failure can be repeated.
    juce::Random random (7);

    // The noise swells from almost nothing to full size over 977 samples and then starts again, so
    // neighbouring stretches have different extremes and taking the wrong one shows.
    for (int i = 0; i < signal.getNumSamples(); ++i)
        signal.setSample (0, i, (random.nextFloat() - 0.5f) * (float) (1 + i % 977) / 977.0f);

    const auto shared = std::make_shared<const juce::AudioBuffer<float>> (signal);
    const WaveformSummary summary (shared);
    // The range is cut to the signal first, because the widened stretches below can start before 0
    // or run past the end.
    const auto truth = [&] (juce::int64 start, juce::int64 end) {
        start = std::max<juce::int64> (0, start);
        end = std::min<juce::int64> (signal.getNumSamples(), end);
        return juce::FloatVectorOperations::findMinAndMax (signal.getReadPointer (0) + start, (int) (end - start));
    };

    // The peak is the larger of the lowest value's size and the highest value.
    EXPECT_EQ (summary.peak(), std::max (std::abs (truth (0, 100000).getStart()), truth (0, 100000).getEnd()));

    for (const auto& [start, end] : std::initializer_list<std::pair<juce::int64, juce::int64>> { { 0, 100 }, { 5, 7 }, { 64, 640 }, { 1000, 9000 }, { 33, 99999 }, { 0, 100000 }, { 77777, 80000 } })
    {
        SCOPED_TRACE (juce::String (start) + " to " + juce::String (end));
        const auto found = summary.extremesOver (start, end);
        const auto exact = truth (start, end);
        // The stretch with its own length added on both sides: 77777 to 80000 is 2223 long and
        // becomes 75554 to 82223, while 0 to 100 becomes -100 to 200 and is cut to 0 to 200.
        const auto widest = truth (start - (end - start), end + (end - start));

        // The summary may report too much but never too little: a peak inside the stretch is not
        // missed.
        EXPECT_LE (found.getStart(), exact.getStart());
        EXPECT_GE (found.getEnd(), exact.getEnd());
        // What it reports too much has to come from close by, or a loud place far off would show
        // in a quiet one.
        EXPECT_GE (found.getStart(), widest.getStart());
        EXPECT_LE (found.getEnd(), widest.getEnd());

        // For stretches shorter than two of the smallest blocks, near is not enough and the result
        // must be exact.
        if (end - start < 2 * WaveformSummary::shortestBlock)
        {
            EXPECT_EQ (found, exact);
        }
    }
}

#pragma once

#include "GodotProject.h"
#include "PlaybackComparison.h"

#include <vector>

/** Where a game asks the engine to be at one moment: the targets its
    throttle sets, which the addon then eases. */
struct ThrottleTarget
{
    double seconds = 0.0;
    double rpm = 0.0;
    double load = 1.0;
};

/** What Godot played of a bank through the addon along a throttle's
    targets: its Master bus, recorded, and the RPM and load the addon set its
    players to at every update, as a path preview --path reads
    (time,rpm,load lines). */
struct BankPlayedInGodot
{
    GodotRun imported, played;
    GodotRecording recording;
    juce::String appliedPath;
};

/** A throw-away project with the addon and the bank of `bankJson` (its JSON
    and its WAV loops; the cycle tables are no asset of a game), in which a
    GrowlsmithEngine node plays the bank while a script moves its `rpm` and
    `load` along `targets`, straight between them, and records the Master
    bus until the last one. The applied path's times are the mixer's: where it
    had got to when the addon set its players. `holdEqualPower` sets the
    node's hold_equal_power. */
BankPlayedInGodot playBankInGodot (const juce::File& bankJson, const std::vector<ThrottleTarget>& targets, int mixRate, bool holdEqualPower);

/** The addon's folder in the source tree. */
juce::File addonFolder();

/** What the preview, along the path the addon applied, and Godot made of a
    bank: each compared with the other, and why not when they could not be. */
struct GodotAgainstPreview
{
    BankPlayedInGodot godot;
    PlaybackComparison comparison;
    juce::String failure; // empty when both played
};

/** Plays the bank of `bankJson` in Godot along `targets`, then has
    `growlsmith-cli preview --path` play the RPM and load the addon applied
    (`--load path` for a matched bank, which blends its loads as the addon
    does), and compares the two. The bank's loops should be written `--for
    godot`, with room below full scale for two of them in step: Godot's
    16-bit mix, and the preview's file, clip. With `keepIn`, both playings, the path and what Godot printed
    are left there. */
GodotAgainstPreview playInGodotAndPreview (const juce::File& bankJson, const std::vector<ThrottleTarget>& targets, bool holdEqualPower = true, const juce::File& keepIn = {});

/** Up from just above the bank's lowest loop to just below its highest and
    back, in `seconds`, at a rate any engine revs at, the load held on. */
std::vector<ThrottleTarget> sweepTargets (double lowestRpm, double highestRpm, double seconds);

/** The RPM rising slowly through the middle of a bank while the load is
    lifted off and put back, as keys do (each a step, eased by the addon),
    then let go slowly, in `seconds`. */
std::vector<ThrottleTarget> liftOffTargets (double lowestRpm, double highestRpm, double seconds);

#pragma once

#include "generation/BankPreview.h"
#include "session/Bank.h"

/** STEM.crossfades.csv: for every loop of `bank`, where a player of the
    bank hears it and how, as the preview and the throttle play it with
    `law`, in the terms a designer types into middleware. One header line,
    then a row per loop, the on-load layer's loops first, each layer in
    rising RPM:

    load, file, rpm, cycle_rpm,
    region_start_rpm, fade_in_start_rpm, fade_in_end_rpm,
    fade_out_start_rpm, fade_out_end_rpm, region_end_rpm,
    region_start_position, rpm_position, region_end_position,
    volume_db, pitch_at_region_start_cents, pitch_at_rpm_cents,
    pitch_at_region_end_cents, crossfade,
    load_fade_in_start, load_fade_in_end, load_fade_out_start,
    load_fade_out_end

    The region runs from the loop below's RPM to the loop above's (its own
    at the ends of the bank); it fades in up to its own RPM and out from
    there. Positions put the RPMs on the bank's range, 0 to 1 on log RPM,
    along which the fades and the pitch in cents are straight lines. Pitch
    is relative to the loop played at its own rate: 0 at cycle_rpm. The load
    columns (empty in a bank of one load) give the load crossfade, over the
    load from 0 (off) to 1 (on) by the same law. */
juce::String crossfadeSheetOf (const Bank& bank, Crossfade law);

/** The law's name in the sheet, as `preview --crossfade` names it. */
juce::String nameOf (Crossfade law);

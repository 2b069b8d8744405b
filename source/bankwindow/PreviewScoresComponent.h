#pragma once

#include "session/BankPreviewing.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The scores of the bank's preview, as `preview` computes them: the whole
    path first, then each crossfade zone between two neighbouring loops, a
    zone with any score over its goal in red. Judged against the recording,
    each measure shows beside the recording's own, "preview/recording". */
class PreviewScoresComponent final : public juce::Component
    , private juce::TableListBoxModel
{
public:
    PreviewScoresComponent();

    void resized() override;

    /** Shows the scores of `preview`, or why there are none (nullptr). */
    void setPreview (const ScoredPreview* preview, const juce::String& whyNone);

    enum Column
    {
        zoneColumn = 1,
        trackingColumn,
        levelColumn,
        stepColumn,
        dipColumn,
        timbreColumn,
        clicksColumn,
        overColumn
    };

    int getNumZones() const noexcept { return (int) zones.size(); }

    /** The text of a cell; row 0 is the whole path, row 1 the first zone. */
    juce::String getCellText (int row, Column column) const;

    /** Whether a row is drawn as flagged. */
    bool isFlagged (int row) const;

    juce::String getSummary() const { return summary.getText(); }

private:
    juce::Label summary;
    juce::TableListBox table;

    std::vector<PreviewZoneScore> zones;
    PreviewZoneScore whole; // the whole path, as one row
    bool hasScores = false;

    juce::String measureText (const PreviewZoneScore& zone, Column column) const;

    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool rowIsSelected) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreviewScoresComponent)
};

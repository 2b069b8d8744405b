#include "bankwindow/PreviewScoresComponent.h"

namespace
{
constexpr int rowHeight = 22;
constexpr int summaryHeight = 48;
constexpr int cellPadding = 4;
constexpr int narrowestColumn = 30;
constexpr float textToRowHeight = 0.65f;

const juce::Colour flaggedColour { 0xffff6b6b };

struct ColumnHeading
{
    PreviewScoresComponent::Column column;
    const char* name;
    int width;
};

const ColumnHeading headings[] = {
    { PreviewScoresComponent::zoneColumn, "Zone (rpm)", 84 },
    { PreviewScoresComponent::trackingColumn, "Tracking %", 74 },
    { PreviewScoresComponent::levelColumn, "Level dB", 58 },
    { PreviewScoresComponent::stepColumn, "Step dB", 58 },
    { PreviewScoresComponent::dipColumn, "Dip dB", 58 },
    { PreviewScoresComponent::timbreColumn, "Timbre dB", 62 },
    { PreviewScoresComponent::clicksColumn, "Clicks", 44 },
    { PreviewScoresComponent::overColumn, "Over its goal", 110 },
};

juce::String againstOwn (double preview, double own, int decimals)
{
    return juce::String (preview, decimals) + "/" + juce::String (own, decimals);
}

/** The whole path's row: each zone's worst, against the recording as each
    zone was. */
PreviewZoneScore wholePathOf (const ScoredPreview& preview)
{
    const auto& score = preview.score;
    PreviewZoneScore whole;
    whole.lowerRpm = preview.path.lowestRpm();
    whole.upperRpm = preview.path.highestRpm();
    whole.medianTrackingPercent = score.medianTrackingPercent;
    whole.worstTrackingPercent = score.worstTrackingPercent;
    whole.largestStepDecibels = score.largestStepDecibels;
    whole.deepestDipDecibels = score.deepestDipDecibels;
    whole.clicks = score.clicks;
    whole.over = score.scoresOverGoals (preview.goals);
    whole.flagged = ! whole.over.isEmpty();

    if (score.judge == PreviewJudge::recording && ! score.zones.empty())
    {
        // The zone furthest beyond the recording's own, with that own.
        auto worst = *score.zones.front().againstRecording;
        worst.clicks = 0;

        const auto keepWorst = [] (double& value, double& own, double zoneValue, double zoneOwn) {
            if (zoneValue - zoneOwn > value - own)
            {
                value = zoneValue;
                own = zoneOwn;
            }
        };

        for (const auto& zone : score.zones)
        {
            const auto& heard = *zone.againstRecording;
            keepWorst (worst.levelDecibels, worst.ownLevelDecibels, heard.levelDecibels, heard.ownLevelDecibels);
            keepWorst (worst.stepDecibels, worst.ownStepDecibels, heard.stepDecibels, heard.ownStepDecibels);
            keepWorst (worst.dipDecibels, worst.ownDipDecibels, heard.dipDecibels, heard.ownDipDecibels);
            keepWorst (worst.timbreDecibels, worst.ownTimbreDecibels, heard.timbreDecibels, heard.ownTimbreDecibels);
            worst.clicks += heard.clicks;
        }

        whole.againstRecording = worst;
    }

    return whole;
}

juce::String summaryOf (const ScoredPreview& preview)
{
    const auto over = preview.score.scoresOverGoals (preview.goals);
    const auto path = "Preview " + juce::String (preview.path.lowestRpm(), 0) + " - " + juce::String (preview.path.highestRpm(), 0) + " rpm and back: ";
    const auto judge = preview.score.judge == PreviewJudge::recording ? juce::String ("\nJudged against the recording at each RPM")
                                                                      : "\nJudged by each loop's neighbours: " + preview.withoutReference;
    return path + (over.isEmpty() ? juce::String ("every score within its goal") : "over its goal: " + over.joinIntoString (", ")) + judge;
}
} // namespace

PreviewScoresComponent::PreviewScoresComponent()
{
    addAndMakeVisible (summary);
    summary.setComponentID ("previewSummary");
    summary.setJustificationType (juce::Justification::topLeft);
    summary.setText ("No preview yet", juce::dontSendNotification);

    addAndMakeVisible (table);
    table.setComponentID ("scoreTable");
    table.setModel (this);
    table.setRowHeight (rowHeight);

    for (const auto& heading : headings)
        table.getHeader().addColumn (heading.name, heading.column, heading.width, narrowestColumn, -1, juce::TableHeaderComponent::notSortable);
}

void PreviewScoresComponent::resized()
{
    auto area = getLocalBounds();
    summary.setBounds (area.removeFromTop (summaryHeight));
    table.setBounds (area);
}

void PreviewScoresComponent::setPreview (const ScoredPreview* preview, const juce::String& whyNone)
{
    hasScores = preview != nullptr;
    zones.clear();

    if (hasScores)
    {
        zones = preview->score.zones;
        whole = wholePathOf (*preview);
    }

    summary.setText (hasScores ? summaryOf (*preview) : "No preview: " + whyNone, juce::dontSendNotification);
    table.updateContent();
    table.repaint();
}

juce::String PreviewScoresComponent::getCellText (int row, Column column) const
{
    if (row < 0 || row >= (hasScores ? 1 + (int) zones.size() : 0))
        return {};

    const auto& zone = row == 0 ? whole : zones[(size_t) row - 1];

    if (column == zoneColumn)
        return row == 0 ? juce::String ("whole path") : juce::String (zone.lowerRpm) + " - " + juce::String (zone.upperRpm);

    return measureText (zone, column);
}

juce::String PreviewScoresComponent::measureText (const PreviewZoneScore& zone, Column column) const
{
    const auto* heard = zone.againstRecording.has_value() ? &*zone.againstRecording : nullptr;

    switch (column)
    {
        case trackingColumn:
            return juce::String (zone.medianTrackingPercent, 2) + " / " + juce::String (zone.worstTrackingPercent, 1);
        case levelColumn:
            return heard != nullptr ? againstOwn (heard->levelDecibels, heard->ownLevelDecibels, 1) : juce::String ("-");
        case stepColumn:
            return heard != nullptr ? againstOwn (heard->stepDecibels, heard->ownStepDecibels, 1) : juce::String (zone.largestStepDecibels, 2);
        case dipColumn:
            return heard != nullptr ? againstOwn (heard->dipDecibels, heard->ownDipDecibels, 1) : juce::String (zone.deepestDipDecibels, 2);
        case timbreColumn:
            return heard != nullptr ? againstOwn (heard->timbreDecibels, heard->ownTimbreDecibels, 1) : juce::String ("-");
        case clicksColumn:
            return juce::String (heard != nullptr ? heard->clicks : zone.clicks);
        case overColumn:
            return zone.over.joinIntoString (", ");
        case zoneColumn:
            break;
    }

    return {};
}

bool PreviewScoresComponent::isFlagged (int row) const
{
    if (! hasScores || row < 0 || row > (int) zones.size())
        return false;

    return row == 0 ? whole.flagged : zones[(size_t) row - 1].flagged;
}

int PreviewScoresComponent::getNumRows()
{
    return hasScores ? 1 + (int) zones.size() : 0;
}

void PreviewScoresComponent::paintRowBackground (juce::Graphics& g, int row, int, int, bool)
{
    if (isFlagged (row))
        g.fillAll (flaggedColour.withAlpha (0.25f));
}

void PreviewScoresComponent::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    g.setColour (isFlagged (row) ? flaggedColour : findColour (juce::ListBox::textColourId));
    g.setFont ((float) height * textToRowHeight);
    g.drawText (getCellText (row, (Column) columnId), cellPadding, 0, width - 2 * cellPadding, height, juce::Justification::centredLeft, true);
}
